// The resident FOSSIL driver at interrupt 14h, function by function, as a DOS program calls it:
// what comes back in the registers and what the caller at the other end of COM1 sees.
#include <gtest/gtest.h>

#include <string>

#include "platform/interrupts.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"

namespace {

namespace pt = platform::testing;

constexpr uint8_t kFossilInterrupt = 0x14;

// Status bits as a program reads them after function 03h.
constexpr uint16_t kDataReady = 0x0100;
constexpr uint16_t kRoomInOutput = 0x2000;
constexpr uint16_t kOutputEmpty = 0x4000;
constexpr uint16_t kLineBits = 0x00F8;  // DCD, RI, DSR, CTS and the bit that is always set

class FossilDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::TestMachineConfig machine;
    machine.fossil = true;
    pt::BootTestMachine(machine);
  }

  // Calls function ah for COM1 (DX 0, unless given); every other register holds a marker, so
  // that what the driver leaves alone shows.
  static platform::Registers Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0) {
    platform::Registers r{};
    r.ax = static_cast<uint16_t>((ah << 8) | al);
    r.bx = 0x1111;
    r.cx = 0x2222;
    r.dx = dx;
    r.si = 0x3333;
    platform::Intr(kFossilInterrupt, r);
    return r;
  }
  static uint16_t Status() { return Call(0x03).ax; }
};

TEST_F(FossilDriverTest, InitialiseAnswersTheSignatureAndDropsWhatCameBefore) {
  pt::CallerType(1, "early");
  const platform::Registers r = Call(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x0C) << "the highest function";
  EXPECT_EQ(r.bh(), 5) << "the revision";
  EXPECT_EQ(r.cx, 0x2222);
  EXPECT_EQ(Status() & kDataReady, 0) << "what the caller sent before is no key";
  EXPECT_TRUE(pt::CallerDtr(1));
}

TEST_F(FossilDriverTest, StatusShowsTheLineAndWhatWaits) {
  Call(0x04);
  const uint16_t idle = Status();
  EXPECT_EQ(idle & kLineBits, 0x00B8) << std::hex << idle << ": carrier, DSR, CTS and the fixed bit";
  EXPECT_EQ(idle & (kRoomInOutput | kOutputEmpty), kRoomInOutput | kOutputEmpty);
  EXPECT_EQ(idle & kDataReady, 0);
  pt::CallerType(1, "k");
  EXPECT_EQ(Status() & kDataReady, kDataReady);
  EXPECT_EQ(Call(0x00, 0xE3).ax & kDataReady, kDataReady) << "setting the line answers the status too";
}

TEST_F(FossilDriverTest, SendingAndReceiving) {
  Call(0x04);
  const platform::Registers sent = Call(0x01, 'A');
  EXPECT_EQ(sent.ax & 0x8000, 0) << "no time-out";
  EXPECT_EQ(sent.ax & kLineBits, 0x00B8);
  EXPECT_EQ(Call(0x0B, 'B').ax, 1) << "taken without waiting";
  Call(0x08);  // waits until the output is out
  EXPECT_EQ(pt::CallerReceived(1), "AB");
  pt::CallerType(1, "xy");
  EXPECT_EQ(Call(0x0C).ax, 'x') << "a peek leaves the byte";
  EXPECT_EQ(Call(0x02).ax, 'x');
  EXPECT_EQ(Call(0x02).ax, 'y');
  EXPECT_EQ(Call(0x0C).ax, 0xFFFF) << "nothing waiting";
  pt::CallerType(1, "z");
  Call(0x0A);
  EXPECT_EQ(Call(0x0C).ax, 0xFFFF) << "the input was purged";
}

TEST_F(FossilDriverTest, ReceiveWithoutCarrierTimesOutAtOnce) {
  Call(0x04);
  pt::CallerHangUp(1);
  EXPECT_EQ(Call(0x02).ax, 0x8000);
}

TEST_F(FossilDriverTest, DtrFollowsAl) {
  Call(0x04);
  Call(0x06, 0);
  EXPECT_FALSE(pt::CallerDtr(1));
  Call(0x06, 1);
  EXPECT_TRUE(pt::CallerDtr(1));
}

TEST_F(FossilDriverTest, TimerTickAnswersItsVectorAndRate) {
  const platform::Registers r = Call(0x07);
  EXPECT_EQ(r.al(), 0x1C);
  EXPECT_EQ(r.ah(), 18);
  EXPECT_EQ(r.dx, 55);
}

// Calls the driver does not serve leave every register as it was.
TEST_F(FossilDriverTest, RegistersStayForWhatIsNotServed) {
  struct Case {
    uint8_t ah;
    uint16_t dx;
    const char* why;
  };
  const Case cases[] = {
      {0x05, 0, "deinitialise keeps the port as it is"}, {0x0D, 0, "a function past the highest"},
      {0x1B, 0, "a function of a later revision"},       {0x03, 0x00FF, "the no-port number"},
      {0x03, 5, "COM6, where no line is wired"},
  };
  for (const Case& c : cases) {
    const platform::Registers r = Call(c.ah, 0x42, c.dx);
    EXPECT_EQ(r.ax, (c.ah << 8) | 0x42) << c.why;
    EXPECT_EQ(r.bx, 0x1111) << c.why;
    EXPECT_EQ(r.dx, c.dx) << c.why;
  }
}

}  // namespace
