// The UART driver against the virtual PC's 8250 and 8259 models, register by register.
#include "comm/uart_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>
#include "bbs/door.h"
#include "comm/port.h"
#include "platform/clock.h"

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "support/device_registers.h"
#include "support/test_machine.h"

namespace {

using platform::testing::PortAccess;
namespace pt = platform::testing;
using namespace yaktest::devices;

constexpr uint8_t kCom1Vector = kPicVectorBase + 4;
constexpr uint16_t kCustomBase = 0x2A0;  // a card jumpered away from the COM ports

PortAccess In(uint16_t port, uint8_t value, bool ei = true) { return {false, port, value, ei}; }
PortAccess Out(uint16_t port, uint8_t value, bool ei = true) { return {true, port, value, ei}; }

std::string Describe(const std::vector<PortAccess>& log) {
  std::string s;
  char buf[48];
  for (const PortAccess& a : log) {
    std::snprintf(buf, sizeof buf, "%s %04X %02X %s\n", a.out ? "out" : "in ", a.port, a.value,
                  a.interrupts_enabled ? "EI" : "DI");
    s += buf;
  }
  return s;
}

void OpenCom1(uint32_t rate = 38400) { UartOpen(1, rate, 0, 0, 0, 8, 'N', 1); }

std::string ReadAll() {
  std::string s;
  while (UartCharReady()) s.push_back(static_cast<char>(UartReadChar()));
  return s;
}

void CountingIsr();
int g_isr_calls = 0;
void CountingIsr() { ++g_isr_calls; }

class UartDriverTest : public yaktest::DoorTest {
 protected:
  void TearDown() override {
    pt::StopPortLog();
    UartClose();
    DoorTest::TearDown();
  }
};

TEST_F(UartDriverTest, OpenProgramsUartAndPicInTheGivenOrder) {
  pt::StartPortLog();
  OpenCom1(38400);
  const std::vector<PortAccess> expected = {
      In(kCom1 + kUartLcr, kLcr8N1),         // save LCR
      Out(kCom1 + kUartLcr, kLcr8N1),        // 8N1
      In(kCom1 + kUartLcr, kLcr8N1, false),  // clear DLAB with interrupts off
      Out(kCom1 + kUartLcr, kLcr8N1, false),
      In(kCom1 + kUartLsr, kTransmitterBits, false),  // LSR and RBR read once
      In(kCom1 + kUartRbrThr, 0x00, false),
      In(kPicDataPort, kPicBootMask, false),  // PIC mask saved, IRQ 4 unmasked
      Out(kPicDataPort, kIrq4Unmasked, false),
      In(kCom1 + kUartIer, 0x00, false),  // IER saved, receive interrupt only
      Out(kCom1 + kUartIer, kIerReceivedData, false),
      In(kCom1 + kUartMcr, kDtrRts, false),  // OUT2 on, DTR and RTS as they were
      Out(kCom1 + kUartMcr, kDtrRtsOut2, false),
      In(kCom1 + kUartLcr, kLcr8N1),  // DLAB, divisor 3, DLAB off
      Out(kCom1 + kUartLcr, kLcrDlab | kLcr8N1),
      Out(kCom1 + kUartRbrThr, 0x03),
      Out(kCom1 + kUartIer, 0x00),
      Out(kCom1 + kUartLcr, kLcr8N1),
  };
  const std::vector<PortAccess> log = pt::TakePortLog();
  EXPECT_EQ(Describe(log), Describe(expected));
  EXPECT_EQ(platform::GetIntVec(kCom1Vector), &UartIsr);
  EXPECT_TRUE(UartDriverState().open);
}

TEST_F(UartDriverTest, DivisorsAndLineFormats) {
  struct RateCase {
    uint32_t rate;
    uint32_t divisor;
  };
  for (const RateCase& c : std::vector<RateCase>{{300, 384},
                                                 {1200, 96},
                                                 {2400, 48},
                                                 {9600, 12},
                                                 {14400, 8},
                                                 {19200, 6},
                                                 {38400, 3},
                                                 {57600, 2},
                                                 {33600, 3},
                                                 {115200, 1}}) {
    OpenCom1(c.rate);
    EXPECT_EQ(platform::PortIn(kCom1 + kUartLcr) & kLcrDlab, 0) << c.rate;
    platform::PortOut(kCom1 + kUartLcr, platform::PortIn(kCom1 + kUartLcr) | kLcrDlab);
    const uint32_t divisor = platform::PortIn(kCom1 + kUartRbrThr) | (platform::PortIn(kCom1 + kUartIer) << 8);
    platform::PortOut(kCom1 + kUartLcr, platform::PortIn(kCom1 + kUartLcr) & ~kLcrDlab);
    EXPECT_EQ(divisor, c.divisor) << c.rate;
  }
  struct FormatCase {
    uint8_t data_bits;
    uint8_t parity;
    uint8_t stop_bits;
    uint8_t lcr;
  };
  for (const FormatCase& c : std::vector<FormatCase>{{8, 'N', 1, 0x03},
                                                     {7, 'E', 1, 0x1A},
                                                     {7, 'O', 2, 0x0E},
                                                     {8, 'e', 1, 0x03},  // lower case: none
                                                     {5, 'N', 1, 0x03},
                                                     {6, 'N', 2, 0x07}}) {
    UartOpen(1, 2400, 0, 0, 0, c.data_bits, c.parity, c.stop_bits);
    EXPECT_EQ(platform::PortIn(kCom1 + kUartLcr), c.lcr) << int(c.data_bits) << char(c.parity) << int(c.stop_bits);
  }
}

TEST_F(UartDriverTest, TablePortsAndCustomPorts) {
  UartOpen(2, 9600, 0x1234, 0, 0x77, 8, 'N', 1);  // custom IRQ 0: base and vector ignored
  UartDriverView v = UartDriverState();
  EXPECT_EQ(v.base, kCom2);
  EXPECT_EQ(v.irq, 3);
  EXPECT_EQ(v.vector, kPicVectorBase + 3);
  EXPECT_EQ(platform::GetIntVec(kPicVectorBase + 3), &UartIsr);

  UartOpen(8, 9600, 0, 0, 0, 8, 'N', 1);
  v = UartDriverState();
  EXPECT_EQ(v.base, 0x5228);
  EXPECT_EQ(platform::GetIntVec(kPicVectorBase + 3), &UartIsr);
  UartClose();
  EXPECT_EQ(platform::GetIntVec(kPicVectorBase + 3), nullptr) << "the first open's saved vector came back";
  UartClose();

  // A card jumpered to 2A0h on IRQ 5 (vector 0Dh), with a caller on it.
  pt::WireTestCaller(2);
  pt::MoveUart(2, kCustomBase, 5);
  UartOpen(2, 19200, kCustomBase, 5, kPicVectorBase + 5, 8, 'N', 1);
  v = UartDriverState();
  EXPECT_EQ(v.base, kCustomBase);
  EXPECT_EQ(v.irq, 5);
  EXPECT_EQ(v.vector, kPicVectorBase + 5);
  EXPECT_EQ(platform::GetIntVec(kPicVectorBase + 5), &UartIsr);
  EXPECT_EQ(platform::PortIn(kPicDataPort) & IrqBit(5), 0);
  pt::CallerType(2, "hi");
  platform::PortIn(kCustomBase + kUartLsr);
  EXPECT_EQ(ReadAll(), "hi");
}

TEST_F(UartDriverTest, CloseRestoresRegistersAndVectorButNotModemControl) {
  platform::PortOut(kCom1 + kUartIer, 0x02);  // what another program left
  platform::PortOut(kCom1 + kUartLcr, 0x1B);
  platform::PortOut(kPicDataPort, kIrq4Unmasked);
  const uint8_t pic_before = platform::PortIn(kPicDataPort);
  platform::SetIntVec(kCom1Vector, &CountingIsr);
  OpenCom1();
  UartSendChar('x');  // DTR, RTS and OUT2
  UartClose();
  EXPECT_EQ(platform::PortIn(kCom1 + kUartIer), 0x02);
  EXPECT_EQ(platform::PortIn(kCom1 + kUartLcr), 0x1B);
  EXPECT_EQ(platform::PortIn(kPicDataPort), pic_before);
  EXPECT_EQ(platform::PortIn(kCom1 + kUartMcr), kDtrRtsOut2);
  EXPECT_EQ(platform::GetIntVec(kCom1Vector), &CountingIsr);
  EXPECT_FALSE(UartDriverState().open);
  UartClose();  // closing a closed driver does nothing
  EXPECT_EQ(platform::GetIntVec(kCom1Vector), &CountingIsr);
}

TEST_F(UartDriverTest, ReceivesThroughTheInterruptHandler) {
  OpenCom1();
  pt::CallerType(1, "hello");
  EXPECT_FALSE(UartCharReady()) << "nothing arrives before a call boundary";
  platform::ServiceInterrupts();
  EXPECT_EQ(ReadAll(), "hello");
  platform::PortOut(kPicCommandPort, kReadInService);
  EXPECT_EQ(platform::PortIn(kPicCommandPort), 0) << "every byte ended with an end of interrupt";
}

TEST_F(UartDriverTest, ABytePendingAtOpenGoesToTheDriversHandler) {
  // Whatever had the vector before must not see the line's first interrupt: the handler is in
  // place before the line is unmasked.
  g_isr_calls = 0;
  platform::SetIntVec(kCom1Vector, &CountingIsr);
  pt::CallerType(1, "abc");
  platform::ServiceInterrupts();
  OpenCom1();
  platform::ServiceInterrupts();
  EXPECT_EQ(g_isr_calls, 0);
  EXPECT_EQ(ReadAll(), "") << "what the caller sent before the open is no key";
  pt::CallerType(1, "d");
  platform::ServiceInterrupts();
  EXPECT_EQ(g_isr_calls, 0);
  EXPECT_EQ(ReadAll(), "d") << "the first byte after the open goes to the driver's handler";
  platform::PortOut(kPicCommandPort, kReadInService);
  EXPECT_EQ(platform::PortIn(kPicCommandPort), 0) << "nothing left in service";
}

TEST_F(UartDriverTest, XonAndXoffNeverReachTheRing) {
  OpenCom1();
  pt::CallerType(1, "a\x13");
  platform::ServiceInterrupts();
  EXPECT_TRUE(UartDriverState().xoff);
  pt::CallerType(1, "\x11");
  platform::ServiceInterrupts();
  EXPECT_FALSE(UartDriverState().xoff);
  pt::CallerType(1,
                 "\x13"
                 "b");  // any other byte releases a pending XOFF too
  platform::ServiceInterrupts();
  EXPECT_FALSE(UartDriverState().xoff);
  EXPECT_EQ(ReadAll(), "ab");
}

TEST_F(UartDriverTest, RingWrapsAfter8193PositionsInArrivalOrder) {
  OpenCom1();
  std::string sent;
  std::string got;
  // 8193 bytes with reads in between: head and tail pass position 8192 and wrap to 0.
  for (int chunk = 0; chunk < 9; ++chunk) {
    std::string part;
    for (int i = 0; i < 1000 && sent.size() + part.size() < 8193 + 7; ++i) {
      part.push_back(static_cast<char>('A' + (sent.size() + part.size()) % 26));
    }
    sent += part;
    pt::CallerType(1, part);
    platform::ServiceInterrupts();
    got += ReadAll();
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(UartDriverState().head, (8193 + 7) % 8193);
  EXPECT_EQ(UartDriverState().tail, UartDriverState().head);
  EXPECT_EQ(UartDriverState().count, 0);
}

TEST_F(UartDriverTest, FullRingDropsFurtherBytesAndReceptionGoesOn) {
  OpenCom1();
  std::string flood(8192, 'x');
  pt::CallerType(1, flood);
  platform::ServiceInterrupts();
  EXPECT_EQ(UartDriverState().count, 8192);
  pt::CallerType(1, "lost");
  platform::ServiceInterrupts();
  EXPECT_EQ(UartDriverState().count, 8192);
  EXPECT_EQ(ReadAll(), flood);
  pt::CallerType(1, "kept");
  platform::ServiceInterrupts();
  EXPECT_EQ(ReadAll(), "kept");
}

// Between two door runs in one process: whatever the first run left (bytes waiting, XOFF held,
// another port), the reset gives the driver of a fresh program, every field of it.
TEST_F(UartDriverTest, ResetLeavesTheWholeDriverAsAtProgramStart) {
  OpenCom1();
  pt::CallerType(1, "left\x13");
  platform::ServiceInterrupts();
  ASSERT_EQ(UartDriverState().count, 4);
  ASSERT_TRUE(UartDriverState().xoff);
  UartClose();
  UartReset();
  const UartDriverView v = UartDriverState();
  EXPECT_FALSE(v.open);
  EXPECT_EQ(v.port, 0);
  EXPECT_EQ(v.base, 0);
  EXPECT_EQ(v.irq, 0);
  EXPECT_EQ(v.vector, 0);
  EXPECT_EQ(v.head, 0);
  EXPECT_EQ(v.tail, 0);
  EXPECT_EQ(v.count, 0);
  EXPECT_FALSE(v.xoff);
  EXPECT_TRUE(v.cts);
  EXPECT_FALSE(v.line_dropped);
  EXPECT_EQ(v.saved_lcr, 0);
  EXPECT_EQ(v.saved_ier, 0);
  EXPECT_EQ(v.saved_pic_mask, 0);
  // The next run's open starts on an empty ring.
  OpenCom1();
  pt::CallerType(1, "new");
  platform::ServiceInterrupts();
  EXPECT_EQ(ReadAll(), "new");
}

TEST_F(UartDriverTest, PurgeDiscardsWaitingBytes) {
  OpenCom1();
  UartPurgeInput();
  EXPECT_EQ(UartDriverState().count, 0);
  EXPECT_EQ(UartDriverState().tail, 0);
  pt::CallerType(1, "abc");
  platform::ServiceInterrupts();
  UartPurgeInput();
  EXPECT_FALSE(UartCharReady());
  EXPECT_EQ(UartDriverState().tail, 3);
}

TEST_F(UartDriverTest, SendCharRaisesDtrRtsOut2AndWritesTheByte) {
  OpenCom1();
  pt::StartPortLog();
  UartSendChar('Z');
  const std::vector<PortAccess> log = pt::TakePortLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), Out(kCom1 + kUartMcr, kDtrRtsOut2));
  EXPECT_EQ(log.back(), Out(kCom1 + kUartRbrThr, 'Z', false)) << "the transmit write runs with interrupts off";
  EXPECT_TRUE(platform::InterruptsEnabled());
  EXPECT_EQ(pt::CallerReceived(1), "Z");
}

// What a run of sends shows at the line and at the registers. With the port log on, every
// access takes the bus's full decode; without it, the driver's per-byte accesses take the short
// way: both must show the same.
struct SendRun {
  std::string received;
  std::vector<uint8_t> registers;  // LSR and MSR as read along the way
  std::string typed;               // the caller's keys that reached the ring
  bool xoff = false;
  bool carrier = false;
  bool dropped = false;
  bool operator==(const SendRun&) const = default;
};

std::string SendRunText() {
  std::string text;
  // More than one batch of the line, every byte value.
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<char>(i % 256));
  return text;
}

SendRun RunSends(bool logged) {
  pt::WireTestCaller(1);
  OpenCom1();
  if (logged) pt::StartPortLog();
  SendRun run;
  const std::string text = SendRunText();
  UartSendText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  run.registers.push_back(platform::PortIn(kCom1 + kUartLsr));  // bytes wait in the line
  run.received = pt::CallerReceived(1);
  run.registers.push_back(platform::PortIn(kCom1 + kUartLsr));  // all gone: the transmitter is empty
  pt::CallerType(1, "hi\x13");
  UartSendChar('a');  // the keys and XOFF come in at the first access
  pt::CallerType(1, "\x11!");
  UartSendChar('b');
  pt::CallerSetCts(1, false);
  run.registers.push_back(platform::PortIn(kCom1 + kUartMsr));  // CTS off, its change flagged
  run.registers.push_back(platform::PortIn(kCom1 + kUartMsr));  // the flag is read once
  pt::CallerSetCts(1, true);
  UartSendChar('c');  // its CTS check takes the change flag
  run.registers.push_back(platform::PortIn(kCom1 + kUartMsr));
  pt::CallerHangUp(1);
  run.registers.push_back(platform::PortIn(kCom1 + kUartMsr));  // carrier gone, its change flagged
  run.carrier = UartCarrier();
  run.received += pt::CallerReceived(1);
  run.typed = ReadAll();
  run.xoff = UartDriverState().xoff;
  run.dropped = UartDriverState().line_dropped;
  pt::StopPortLog();
  UartClose();
  return run;
}

TEST_F(UartDriverTest, SendsShowTheSameWithAndWithoutThePortLog) {
  const SendRun full = RunSends(true);
  const SendRun quick = RunSends(false);
  EXPECT_EQ(full.received, SendRunText() + "abc");
  const std::vector<uint8_t> registers = {
      kLsrThrEmpty,                         // bytes wait in the line
      kLsrThrEmpty | kLsrTransmitterEmpty,  // all gone
      kMsrDcd | kMsrDsr | kMsrDeltaCts,     // CTS off, its change flagged
      kMsrDcd | kMsrDsr,                    // the flag is read once
      kMsrDcd | kMsrDsr | kMsrCts,
      kMsrDsr | kMsrCts | kMsrDeltaDcd,  // carrier gone, its change flagged
  };
  EXPECT_EQ(full.registers, registers);
  EXPECT_EQ(full.typed, "hi!");
  EXPECT_FALSE(full.xoff);
  EXPECT_FALSE(full.carrier);
  EXPECT_TRUE(quick == full);
  EXPECT_EQ(quick.received, full.received);
  EXPECT_EQ(quick.registers, full.registers);
  EXPECT_EQ(quick.typed, full.typed);
}

TEST_F(UartDriverTest, StuckCtsGivesUpAndTreatsTheLineAsDropped) {
  OpenCom1();
  pt::CallerSetCts(1, false);
  const int64_t start = platform::MonotonicMs();
  UartSendChar('a');
  const int64_t waited = platform::MonotonicMs() - start;
  EXPECT_GE(waited, kUartSendWaitLimitMs);
  EXPECT_LT(waited, kUartSendWaitLimitMs + 1000);
  EXPECT_TRUE(UartDriverState().line_dropped);
  EXPECT_FALSE(UartCarrier());
  const int64_t again = platform::MonotonicMs();
  UartSendChar('b');  // no second wait on a dropped line
  EXPECT_EQ(platform::MonotonicMs(), again);
  EXPECT_EQ(pt::CallerReceived(1), "");
  OpenCom1();  // a new open starts with the line up again
  pt::CallerSetCts(1, true);
  EXPECT_TRUE(UartCarrier());
}

// COM1 wired to one end of a socket pair with small buffers, so that the host takes only a
// little at a time; returns the caller's end (-1: no socket pair).
int WireCallerOnSmallSocket() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  const int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  platform::testing::WireLine(1, platform::testing::MakeFdLine(1, sv[0], sv[0], false, false, true));
  return sv[1];
}

TEST_F(UartDriverTest, CallerWhoStopsReadingDropsTheLineAfterTheBound) {
  const int caller_fd = WireCallerOnSmallSocket();
  ASSERT_GE(caller_fd, 0);
  OpenCom1();
  int sent = 0;
  const int64_t start = platform::MonotonicMs();
  while (!UartDriverState().line_dropped && sent < 2000000) {
    UartSendChar('x');
    ++sent;
  }
  EXPECT_TRUE(UartDriverState().line_dropped);
  EXPECT_GE(platform::MonotonicMs() - start, kUartSendWaitLimitMs);
  EXPECT_GE(sent, static_cast<int>(platform::testing::kTransmitBacklogBytes));
  EXPECT_FALSE(UartCarrier());
  close(caller_fd);
}

// A caller who reads slowly on a real socket gets a long text of every byte value whole and in
// order: the transmitter fills up and drains again many times, and the socket takes only parts
// of what the line hands it.
TEST_F(UartDriverTest, SlowCallerOnASocketGetsALongTextWholeAndInOrder) {
  const int caller_fd = WireCallerOnSmallSocket();
  ASSERT_GE(caller_fd, 0);
  // The driver waits for room as a door does: for the caller, not for a clock that jumps.
  const int step_ms = platform::testing::IdleStepMs();
  platform::testing::SetIdleStepMs(0);
  OpenCom1();
  std::string text;
  for (int i = 0; i < 700 * 1024; ++i) text.push_back(static_cast<char>((i * 7 + i / 256) % 256));
  std::string got;
  std::thread caller([&] {
    char buf[1500];
    for (;;) {
      const ssize_t n = read(caller_fd, buf, sizeof buf);
      if (n <= 0) return;
      got.append(buf, static_cast<size_t>(n));
      if (got.size() % 7 == 0) usleep(100);
    }
  });
  // In pieces of odd sizes, as displays print.
  for (size_t at = 0; at < text.size();) {
    const size_t n = std::min<size_t>(text.size() - at, 1 + (at % 5003));
    UartSendText(reinterpret_cast<const uint8_t*>(text.data() + at), n);
    at += n;
  }
  platform::testing::SetIdleStepMs(step_ms);
  EXPECT_FALSE(UartDriverState().line_dropped);
  UartClose();
  platform::testing::PowerOffLines();
  caller.join();
  close(caller_fd);
  ASSERT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
}

TEST_F(UartDriverTest, XoffHoldsTransmitUntilCarrierIsLost) {
  OpenCom1();
  pt::CallerType(1, "\x13");
  platform::ServiceInterrupts();
  ASSERT_TRUE(UartDriverState().xoff);
  const int64_t start = platform::MonotonicMs();
  pt::CallerHangUpAtMs(1, start + 2000);
  UartSendChar('q');
  EXPECT_GE(platform::MonotonicMs() - start, 2000);
  EXPECT_FALSE(pt::CallerCarrier(1));
}

TEST_F(UartDriverTest, XoffNeverReleasedHoldsTransmitOnlyForABoundedTime) {
  OpenCom1();
  pt::CallerType(1, "\x13");
  platform::ServiceInterrupts();
  ASSERT_TRUE(UartDriverState().xoff);
  pt::CallerReceived(1);
  const int64_t start = platform::MonotonicMs();
  UartSendChar('q');
  UartSendChar('r');  // the released transmitter does not wait again
  EXPECT_GE(platform::MonotonicMs() - start, kUartXoffWaitLimitMs);
  EXPECT_LT(platform::MonotonicMs() - start, 2 * kUartXoffWaitLimitMs);
  EXPECT_FALSE(UartDriverState().xoff);
  EXPECT_TRUE(pt::CallerCarrier(1));
  platform::testing::LinesFlush();
  EXPECT_EQ(pt::CallerReceived(1), "qr");
}

TEST_F(UartDriverTest, CarrierRingAndHangUp) {
  OpenCom1();
  EXPECT_TRUE(UartCarrier());
  EXPECT_FALSE(UartRing());
  pt::CallerSetRing(1, true);
  EXPECT_TRUE(UartRing());

  UartSendChar('x');
  pt::StartPortLog();
  const int64_t start = platform::MonotonicMs();
  UartHangUp();
  EXPECT_EQ(platform::MonotonicMs() - start, 1000) << "DTR and RTS held off for one second";
  const std::vector<PortAccess> log = pt::TakePortLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], Out(kCom1 + kUartMcr, 0x00));
  EXPECT_EQ(log[1], Out(kCom1 + kUartMcr, kDtrRts));
  EXPECT_EQ(pt::CallerHangUps(1), 1);
  EXPECT_TRUE(pt::CallerDtr(1));
  EXPECT_FALSE(UartCarrier());
}

TEST_F(UartDriverTest, CarrierLossSeenWithinOnePoll) {
  OpenCom1();
  auto msr_reads = [] {
    int reads = 0;
    for (const PortAccess& a : pt::TakePortLog()) reads += (!a.out && a.port == kCom1 + kUartMsr) ? 1 : 0;
    return reads;
  };
  pt::StartPortLog();
  EXPECT_TRUE(UartCarrier());
  EXPECT_EQ(msr_reads(), 1) << "a carrier is seen at the first read";
  pt::CallerHangUp(1);
  EXPECT_FALSE(UartCarrier());
  EXPECT_EQ(msr_reads(), 1000) << "no carrier only after 1000 reads";
}

TEST_F(UartDriverTest, HangUpTurnsOut2OffUntilTheNextSend) {
  pt::CallerKeepsCarrierOnDtrDrop(1, true);
  OpenCom1();
  UartHangUp();
  pt::CallerType(1, "k");
  platform::ServiceInterrupts();
  EXPECT_FALSE(UartCharReady()) << "without OUT2 the interrupt does not reach the PIC";
  UartSendChar('.');
  platform::ServiceInterrupts();
  EXPECT_EQ(ReadAll(), "k");
}

TEST_F(UartDriverTest, ProgramEndReleasesVectorAndRegisters) {
  const uint8_t pic_before = platform::PortIn(kPicDataPort);
  const uint8_t lcr_before = platform::PortIn(kCom1 + kUartLcr);
  const int code = platform::RunHalting({}, [] {
    UartOpen(1, 38400, 0, 0, 0, 7, 'E', 1);  // a line format unlike the one found
    platform::RunError(2, "C:\\MISSING.DAT");
  });
  EXPECT_EQ(code, 2);
  EXPECT_FALSE(UartDriverState().open);
  EXPECT_EQ(platform::GetIntVec(kCom1Vector), nullptr);
  EXPECT_EQ(platform::PortIn(kPicDataPort), pic_before);
  EXPECT_EQ(platform::PortIn(kCom1 + kUartIer), 0x00);
  EXPECT_EQ(platform::PortIn(kCom1 + kUartLcr), lcr_before);
}

TEST_F(UartDriverTest, UnsupportedSettingsAreNamed) {
  EXPECT_TRUE(UartUnsupported(1, 38400, 0, 0).Empty());
  EXPECT_TRUE(UartUnsupported(8, 2, 0, 0).Empty());
  EXPECT_TRUE(UartUnsupported(1, 115200, 7, 0x0F).Empty());
  EXPECT_TRUE(UartUnsupported(0, 2400, 5, 0x0D).Empty()) << "a custom port needs no table entry";
  EXPECT_EQ(UartUnsupported(9, 2400, 0, 0).Str(), "COM port 9 is not supported (ports 1 to 8).");
  EXPECT_EQ(UartUnsupported(0, 2400, 0, 0).Str(), "COM port 0 is not supported (ports 1 to 8).");
  EXPECT_EQ(UartUnsupported(1, 2400, 8, 0x10).Str(), "IRQ 8 is not supported (IRQ 1 to 7).");
  EXPECT_EQ(UartUnsupported(1, 2400, 3, 300).Str(), "Interrupt vector 300 is not supported (0 to 255).");
  EXPECT_EQ(UartUnsupported(1, 1, 0, 0).Str(), "Baud rate 1 is not supported (2 to 115200).");
  EXPECT_EQ(UartUnsupported(1, 230400, 0, 0).Str(), "Baud rate 230400 is not supported (2 to 115200).");
}

}  // namespace
