// The 8250 model on the port bus with a loopback caller behind it.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "support/device_registers.h"

namespace {

namespace pt = platform::testing;
using namespace yaktest::devices;
constexpr uint16_t kBase = kCom1;
constexpr uint8_t kVector = kPicVectorBase + 4;

std::string g_got;
void ReadingIsr() {
  g_got.push_back(static_cast<char>(platform::PortIn(kBase + kUartRbrThr)));
  platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);
}

class UartModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::BootTestMachine();
    g_got.clear();
  }
};

struct InterruptCase {
  const char* name;
  bool out2, ier, unmasked, delivered;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class UartInterruptTest : public UartModelTest, public ::testing::WithParamInterface<InterruptCase> {};

// A received byte raises IRQ 4 only with OUT2 set, the receive interrupt enabled and the line
// unmasked at the PIC; each case starts on a freshly booted machine.
TEST_P(UartInterruptTest, ReceiveInterruptNeedsOut2IerAndAnUnmaskedLine) {
  const InterruptCase& c = GetParam();
  platform::SetIntVec(kVector, &ReadingIsr);
  platform::PortOut(kBase + kUartMcr, c.out2 ? kDtrRtsOut2 : kDtrRts);
  platform::PortOut(kBase + kUartIer, c.ier ? kIerReceivedData : 0);
  platform::PortOut(kPicDataPort, c.unmasked ? kIrq4Unmasked : kPicBootMask);
  pt::CallerType(1, "r");
  platform::PortIn(kBase + kUartLsr);
  EXPECT_EQ(g_got, c.delivered ? "r" : "") << "OUT2 " << c.out2 << " IER " << c.ier << " unmasked " << c.unmasked;
}

INSTANTIATE_TEST_SUITE_P(Gates, UartInterruptTest,
                         ::testing::Values(InterruptCase{"OUT2, IER and unmasked", true, true, true, true},
                                           InterruptCase{"no OUT2", false, true, true, false},
                                           InterruptCase{"no IER", true, false, true, false},
                                           InterruptCase{"masked", true, true, false, false},
                                           InterruptCase{"none of them", false, false, false, false}));

TEST_F(UartModelTest, ReceiveBufferHoldsOneByteAndTheRestWaits) {
  pt::CallerType(1, "abc");
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kLsrDataReady, kLsrDataReady);
  std::string got;
  while (platform::PortIn(kBase + kUartLsr) & kLsrDataReady)
    got.push_back(static_cast<char>(platform::PortIn(kBase + kUartRbrThr)));
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(platform::PortIn(kBase + kUartIirFcr), kIirNoInterrupt) << "no interrupt pending";
}

TEST_F(UartModelTest, DlabSelectsTheDivisorLatch) {
  platform::PortOut(kBase + kUartLcr, kLcrDlab | kLcr8N1);
  platform::PortOut(kBase + kUartRbrThr, 0x0C);
  platform::PortOut(kBase + kUartIer, 0x00);
  platform::PortOut(kBase + kUartLcr, kLcr8N1);
  EXPECT_EQ(platform::PortIn(kBase + kUartIer), 0x00) << "IER untouched by the divisor write";
  platform::PortOut(kBase + kUartIer, kIerReceivedData);
  platform::PortOut(kBase + kUartLcr, kLcrDlab | kLcr8N1);
  EXPECT_EQ(platform::PortIn(kBase + kUartRbrThr), 0x0C);
  EXPECT_EQ(platform::PortIn(kBase + kUartIer), 0x00);
  platform::PortOut(kBase + kUartLcr, kLcr8N1);
  EXPECT_EQ(platform::PortIn(kBase + kUartIer), kIerReceivedData);
  platform::PortOut(kBase + kUartLcr, kLcrDlab | kLcr8N1);
  platform::PortOut(kBase + kUartRbrThr, 'x');  // a divisor byte, not a transmitted one
  platform::PortOut(kBase + kUartLcr, kLcr8N1);
  EXPECT_EQ(pt::CallerReceived(1), "");
}

TEST_F(UartModelTest, TransmitReachesTheCaller) {
  for (char c : std::string("hello")) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(c));
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kTransmitterBits, kLsrThrEmpty)
      << "room for more; the batch not yet sent";
  EXPECT_EQ(pt::CallerReceived(1), "hello");
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kTransmitterBits, kTransmitterBits);
}

TEST_F(UartModelTest, ModemStatusFollowsTheCaller) {
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & kMsrLines, kMsrDcd | kMsrDsr | kMsrCts) << "DCD, DSR, CTS on; no ring";
  pt::CallerSetRing(1, true);
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & kMsrRi, kMsrRi);
  pt::CallerSetRing(1, false);
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & (kMsrRi | kMsrTrailingRi), kMsrTrailingRi) << "trailing edge of ring";
  pt::CallerSetCts(1, false);
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & (kMsrCts | kMsrDeltaCts), kMsrDeltaCts) << "CTS off, delta CTS";
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & kMsrDeltaCts, 0) << "deltas clear on read";
  pt::CallerHangUp(1);
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & (kMsrDcd | kMsrDeltaDcd), kMsrDeltaDcd) << "DCD off, delta DCD";
}

TEST_F(UartModelTest, LoweringDtrHangsUp) {
  EXPECT_TRUE(pt::CallerDtr(1));
  platform::PortOut(kBase + kUartMcr, kMcrRts);
  EXPECT_FALSE(pt::CallerDtr(1));
  EXPECT_EQ(pt::CallerHangUps(1), 1);
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & kMsrDcd, 0);
  platform::PortOut(kBase + kUartMcr, kDtrRts);
  platform::PortOut(kBase + kUartMcr, kDtrRtsOut2);  // OUT2 alone is no DTR change
  EXPECT_EQ(pt::CallerHangUps(1), 1);
  pt::CallerType(1, "late");
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kLsrDataReady, 0) << "nobody on the line any more";
}

TEST_F(UartModelTest, UnwiredPortsAndFloatingAddresses) {
  EXPECT_EQ(platform::PortIn(kCom2 + kUartMsr), 0x00) << "COM2: nothing wired, no carrier, no CTS";
  EXPECT_EQ(platform::PortIn(kCom2 + kUartLsr) & kLsrThrEmpty, kLsrThrEmpty);
  EXPECT_EQ(platform::PortIn(0x0300), 0xFF);
  platform::PortOut(kCom2 + kUartScr, 0x5A);
  EXPECT_EQ(platform::PortIn(kCom2 + kUartScr), 0x5A) << "scratch register";
}

TEST_F(UartModelTest, EachSourceOfASharedLineCounts) {
  // COM1 and COM3 share IRQ 4.
  pt::WireTestCaller(3);
  platform::SetIntVec(kVector, &ReadingIsr);
  platform::PortOut(kPicDataPort, kIrq4Unmasked);
  platform::PortOut(kCom3 + kUartMcr, kDtrRtsOut2);
  platform::PortOut(kCom3 + kUartIer, kIerReceivedData);
  pt::CallerType(3, "3");
  platform::PortIn(kCom3 + kUartLsr);
  EXPECT_EQ(g_got.size(), 1u) << "COM3's request arrives on IRQ 4, whose handler reads COM1";
  platform::PortOut(kCom3 + kUartIer, 0x00);
  EXPECT_EQ(platform::PortIn(kCom3 + kUartRbrThr), '3');
}

}  // namespace

namespace {

using namespace yaktest::devices;

// The bus log of a session, with the card's registers written as offsets from its base so
// that sessions at two bases compare.
std::string Describe(const std::vector<pt::PortAccess>& log, uint16_t base) {
  std::string text;
  for (const pt::PortAccess& a : log) {
    char line[64];
    if (a.port >= base && a.port < base + kUartRegisters) {
      std::snprintf(line, sizeof line, "%s base+%d %02X%s\n", a.out ? "out" : "in ", a.port - base, a.value,
                    a.interrupts_enabled ? "" : " cli");
    } else {
      std::snprintf(line, sizeof line, "%s %03X %02X%s\n", a.out ? "out" : "in ", a.port, a.value,
                    a.interrupts_enabled ? "" : " cli");
    }
    text += line;
  }
  return text;
}

// A driver's session with the card at base: open for receive interrupts, send, take what the
// caller typed through the interrupt, read the modem status. Returns every value read and what
// the interrupt handler received; with the bus log on, the log comes first.
std::string Session(uint16_t base, bool logged) {
  static uint16_t isr_base;
  static std::string received;
  isr_base = base;
  received.clear();
  platform::PortOut(kPicDataPort, kPicBootMask);
  pt::CallerReceived(1);  // the caller has read what came before
  platform::SetIntVec(kVector, [] {
    received.push_back(static_cast<char>(platform::PortIn(isr_base + kUartRbrThr)));
    platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);
  });
  std::string values;
  auto in = [&values](uint16_t port) {
    const uint8_t v = platform::PortIn(port);
    values += std::to_string(v) + " ";
    return v;
  };
  if (logged) pt::StartPortLog();
  platform::DisableInterrupts();
  platform::PortOut(kPicDataPort, static_cast<uint8_t>(in(kPicDataPort) & ~IrqBit(4)));
  platform::PortOut(base + kUartIer, kIerReceivedData);
  platform::PortOut(base + kUartMcr, kDtrRtsOut2);
  platform::EnableInterrupts();
  for (char c : std::string("hi")) {
    platform::PortOut(base + kUartMcr, kDtrRtsOut2);
    in(base + kUartMsr);
    in(base + kUartLsr);
    platform::PortOut(base + kUartRbrThr, static_cast<uint8_t>(c));
  }
  pt::CallerType(1, "ok");
  for (int i = 0; i < 4; ++i) in(base + kUartLsr);
  in(base + kUartMsr);
  std::string log = logged ? Describe(pt::TakePortLog(), base) : "";
  pt::StopPortLog();
  return log + "read " + values + "\nreceived " + received + "\ncaller got " + pt::CallerReceived(1) + "\n";
}

}  // namespace

// The bus remembers which card answers at an address and takes a short way to it when nobody
// logs the accesses. The short way reads the same values and delivers the same interrupts as
// the logged one; moving the card must not leave the old address answering; and a card put over
// the interrupt controller's ports leaves those to the controller.
TEST_F(UartModelTest, TheRememberedCardAnswersAsTheDecodedOne) {
  const std::string logged = Session(kBase, true);
  EXPECT_NE(logged.find("received ok"), std::string::npos) << logged;
  const std::string quick = Session(kBase, false);
  EXPECT_EQ(quick, logged.substr(logged.find("read ")));

  pt::MoveUart(1, 0x2E8, 4);
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr), 0xFF);  // nothing answers at the old base now
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr), 0xFF);
  EXPECT_EQ(Session(0x2E8, true), logged);
  EXPECT_EQ(Session(0x2E8, false), quick);

  pt::MoveUart(1, 0x1E, 4);  // registers 2 and 3 of the card lie on the 8259's ports
  platform::PortOut(kPicDataPort, 0x5A);
  EXPECT_EQ(platform::PortIn(kPicDataPort), 0x5A);                            // the mask, not the card's line control
  EXPECT_EQ(platform::PortIn(0x1E + kUartLsr) & kLsrThrEmpty, kLsrThrEmpty);  // the card's LSR still answers
  EXPECT_EQ(platform::PortIn(kPicDataPort), 0x5A);
}
