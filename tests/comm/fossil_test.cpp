// The FOSSIL driver calls against the resident FOSSIL model: register blocks, line bytes,
// the hang-up sequence and the refusal without a driver.
#include "comm/fossil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "comm/port.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "support/scratch_board.h"
#include "support/test_machine.h"

namespace {

namespace pt = platform::testing;

// Runs the port layer and the direct driver calls on a machine with the FOSSIL model resident and
// a remote caller on COM1. Tests either read the logged register blocks or look at what reached
// the caller and how much time went by.
class FossilTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    // Must be set before the base SetUp, so that the machine is already described as having the
    // driver when the base prepares it.
    machine.fossil = true;
    DoorTest::SetUp();
    Config = BbsConfig{};
    yaktest::UseRemoteCom1(Config, 1);
  }
  void TearDown() override {
    // Ends logging even when a test stopped early at a failed ASSERT, so that no log runs on into
    // the next test.
    pt::StopFossilLog();
    DoorTest::TearDown();
  }
};

TEST_F(FossilTest, LineByteFields) {
  struct Case {
    uint32_t rate;
    uint8_t data_bits;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t line;
  };
  // The byte holds the rate in bits 7-5, parity in 4-3, two stop bits in bit 2 and data bits minus
  // 5 in 1-0. So 600 7E1 is 011 11 0 10, or 0x7A. Parity letters work in either case. Rates
  // outside the table, here 100, 19200 and 38400, give rate bits 000; parity X counts as none, 3
  // stop bits as one, and 9 data bits give 00.
  const std::vector<Case> cases = {
      {150, 8, 'N', 1, 0x23},   {300, 8, 'N', 1, 0x43},  {600, 7, 'E', 1, 0x7A},  {1200, 8, 'N', 2, 0x87},
      {2400, 8, 'n', 1, 0xA3},  {4800, 8, 'o', 1, 0xCB}, {9600, 8, 'e', 1, 0xFB}, {19200, 8, 'N', 1, 0x03},
      {38400, 8, 'N', 1, 0x03}, {100, 8, 'N', 1, 0x03},  {9600, 5, 'N', 1, 0xE0}, {9600, 6, 'X', 3, 0xE1},
      {9600, 9, 'O', 2, 0xEC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FossilLineByte(c.rate, c.data_bits, c.parity, c.stop_bits), c.line)
        << c.rate << " " << int(c.data_bits) << char(c.parity) << int(c.stop_bits);
  }
}

TEST_F(FossilTest, EveryCallAddressesThePortAsDxPortMinusOne) {
  for (uint8_t port : {1, 3}) {
    // SetUp has already wired port 1, so only port 3 needs a caller here.
    if (port != 1) pt::WireTestCaller(port);
    Config.ComPort = port;
    Config.BaudRate = 2400;
    pt::StartFossilLog();
    EXPECT_EQ(PortCheckDriver().Str(), "");
    PortOpen();
    pt::CallerType(port, "\r");  // after the open, which drops what came before
    SendRemoteLn("hi");
    EXPECT_TRUE(PortCarrier());
    EXPECT_TRUE(PortRing());
    EXPECT_TRUE(PortCharReady());
    EXPECT_EQ(PortReadChar(), '\r');
    EXPECT_FALSE(PortRing());
    PortFlush();
    PortHangUp();
    const std::vector<pt::FossilCallRecord> log = pt::TakeFossilLog();
    // In order: initialise, set line, four sends for "hi" CR LF, status for the carrier, two peeks
    // (ring, char ready), a read, the peek of the second ring test, flush, then the hang-up's DTR
    // down, DTR up and two status reads.
    const std::vector<uint8_t> functions = {0x04, 0x00, 0x01, 0x01, 0x01, 0x01, 0x03, 0x0C,
                                            0x0C, 0x02, 0x0C, 0x08, 0x06, 0x06, 0x03, 0x03};
    ASSERT_EQ(log.size(), functions.size());
    for (size_t i = 0; i < log.size(); ++i) {
      const platform::Registers& in = log[i].in;
      EXPECT_EQ(in.ah(), functions[i]) << i;
      EXPECT_EQ(in.dx, port - 1) << "port " << int(port) << ", call " << i;
      EXPECT_EQ(in.bx, 0) << i;
      EXPECT_EQ(in.cx | in.bp | in.si | in.di | in.ds | in.es | in.flags, 0) << "a fresh block";
    }
    // 0x1954 in AX is the signature by which a FOSSIL driver answers the initialise call.
    EXPECT_EQ(log[0].out.ax, 0x1954);
    // 2400 baud 8N1: rate bits 101 with 8 data bits.
    EXPECT_EQ(log[1].in.al(), 0xA3);
    EXPECT_EQ(std::string({char(log[2].in.al()), char(log[3].in.al()), char(log[4].in.al()), char(log[5].in.al())}),
              "hi\r\n");
    EXPECT_EQ(pt::CallerReceived(port), "hi\r\n");
    EXPECT_EQ(log[12].in.al(), 0) << "DTR lowered";
    EXPECT_EQ(log[13].in.al(), 1) << "DTR raised again";
  }
}

// Rate 0 leaves the line settings alone, unlike an unlisted rate such as 100, which still yields a
// line byte.
TEST_F(FossilTest, SetLineWithRateZeroMakesNoCall) {
  pt::StartFossilLog();
  FossilSetLine(1, 0, 8, 'N', 1);
  EXPECT_TRUE(pt::TakeFossilLog().empty());
}

TEST_F(FossilTest, SendLineAndTextEnds) {
  pt::StartFossilLog();
  FossilSendLine(1, "");
  FossilSendText(1, "");
  // Both calls come from FossilSendLine, as CR and LF; an empty FossilSendText sends nothing.
  EXPECT_EQ(pt::TakeFossilLog().size(), 2u);
  EXPECT_EQ(pt::CallerReceived(1), "\r\n");
}

// The ring test only peeks, so a waiting byte other than CR is no ring and can still be read
// afterwards. An empty buffer is no ring either.
TEST_F(FossilTest, RingOnlyForACrAndTheByteStays) {
  pt::CallerType(1, "x");
  EXPECT_FALSE(FossilRing(1));
  EXPECT_TRUE(FossilCharReady(1));
  EXPECT_EQ(FossilReadChar(1), 'x');
  EXPECT_FALSE(FossilCharReady(1));
  EXPECT_FALSE(FossilRing(1));
}

TEST_F(FossilTest, HangUpWhenDtrDropEndsTheCall) {
  const int64_t start = platform::MonotonicMs();
  EXPECT_TRUE(FossilHangUp(1));
  // The DTR step takes 600 ms in all, compared exactly, so any added wait fails here.
  EXPECT_EQ(platform::MonotonicMs() - start, 600);
  EXPECT_EQ(pt::CallerHangUps(1), 1);
  EXPECT_TRUE(pt::CallerDtr(1)) << "DTR is raised again";
  EXPECT_EQ(pt::CallerReceived(1), "") << "no +++ and no ATH0 without carrier";
}

TEST_F(FossilTest, HangUpWithModemCommands) {
  // Keeping the carrier through the DTR drop forces the hang-up on to the modem commands.
  pt::CallerKeepsCarrierOnDtrDrop(1, true);
  pt::CallerHangsUpOnAth0(1, true);
  const int64_t start = platform::MonotonicMs();
  EXPECT_TRUE(FossilHangUp(1));
  // One round of +++ and ATH0 costs 6000 ms on top of the DTR step, 6600 in all.
  EXPECT_EQ(platform::MonotonicMs() - start, 600 + 6000);
  EXPECT_EQ(pt::CallerReceived(1), "+++ATH0\r\n");
  EXPECT_FALSE(pt::CallerCarrier(1));
}

TEST_F(FossilTest, HangUpGivesUpAfterThreeAttempts) {
  pt::CallerKeepsCarrierOnDtrDrop(1, true);
  const int64_t start = platform::MonotonicMs();
  EXPECT_FALSE(FossilHangUp(1));
  // Three rounds make 18600 ms; the carrier is still up then, hence the false result.
  EXPECT_EQ(platform::MonotonicMs() - start, 600 + 3 * 6000);
  EXPECT_EQ(pt::CallerReceived(1), "+++ATH0\r\n+++ATH0\r\n+++ATH0\r\n");
}

TEST_F(FossilTest, PortCloseSendsNothingToTheDriver) {
  pt::StartFossilLog();
  PortClose();
  EXPECT_TRUE(pt::TakeFossilLog().empty());
}

// Start-up shows the refusal (tests/door/startup_test.cpp); the port layer names it.
TEST_F(FossilTest, NoDriverIsNamedForTheRefusal) {
  pt::SetFossilLoaded(false);
  EXPECT_EQ(PortCheckDriver().Str(), "Fossil driver is not loaded.");
}

TEST_F(FossilTest, NoDriverForAnUnwiredPort) {
  // The driver stays loaded here, yet an unwired port gets the same refusal text as a missing
  // driver.
  Config.ComPort = 2;  // the driver serves the wired ports only
  EXPECT_EQ(PortCheckDriver().Str(), "Fossil driver is not loaded.");
}

}  // namespace
