// A serial-device line on a pseudo-terminal: the UART's programming reaches termios.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/lines/line_backend.h"
#include "platform/machine/seams.h"
#include "platform/ports.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "support/device_registers.h"

namespace {

namespace pi = platform::internal;
using namespace yaktest::devices;
constexpr uint16_t kBase = kCom1;

class LineTtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::TestMachineConfig config;
    config.caller_on_com1 = false;
    platform::testing::BootTestMachine(config);
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_name_ = ptsname(master_);
    std::string error;
    platform::LineSetting setting;
    setting.kind = "tty";
    setting.device = slave_name_;
    auto line = pi::OpenLine(1, setting, error);
    ASSERT_NE(line, nullptr) << error;
    pi::WireLine(1, std::move(line));
  }
  void TearDown() override {
    pi::PowerOffLines();
    if (master_ >= 0) close(master_);
  }
  std::string MasterRead() {
    std::string got;
    char buf[256];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  termios SlaveSettings() {
    termios t{};
    const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    tcgetattr(fd, &t);
    close(fd);
    return t;
  }
  int master_ = -1;
  std::string slave_name_;
};

TEST_F(LineTtyTest, BytesBothWays) {
  // Each byte reaches the device as it is written, as a modem needs for its guard times.
  platform::PortOut(kBase + kUartRbrThr, '+');
  EXPECT_EQ(MasterRead(), "+");
  for (char c : std::string("ATZ\r")) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(c));
  EXPECT_EQ(MasterRead(), "ATZ\r");
  ASSERT_EQ(write(master_, "OK\r", 3), 3);
  std::string got;
  for (int tries = 0; tries < 50 && got.size() < 3; ++tries) {
    pi::LinesPoll();
    while (platform::PortIn(kBase + kUartLsr) & kLsrDataReady)
      got.push_back(static_cast<char>(platform::PortIn(kBase + kUartRbrThr)));
    usleep(2000);
  }
  EXPECT_EQ(got, "OK\r");
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & (kMsrDcd | kMsrCts), kMsrDcd | kMsrCts)
      << "a device without modem lines is on line";
}

TEST_F(LineTtyTest, LineFormatFollowsTheUart) {
  // 38400 bits per second, 7 data bits, even parity, 2 stop bits. (A pseudo-terminal keeps
  // eight data bits and no parity whatever it is told, so only rate and stop bits show.)
  platform::PortOut(kBase + kUartLcr, kLcrDlab);
  platform::PortOut(kBase + kUartRbrThr, 3);
  platform::PortOut(kBase + kUartIer, 0);
  platform::PortOut(kBase + kUartLcr, 0x1E);
  termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // 2400, 8N1, odd parity.
  platform::PortOut(kBase + kUartLcr, kLcrDlab);
  platform::PortOut(kBase + kUartRbrThr, 48);
  platform::PortOut(kBase + kUartLcr, 0x0B);
  t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  EXPECT_TRUE(t.c_cflag & PARODD);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
}

TEST_F(LineTtyTest, DroppingDtrWaitsUntilTheLastWordsHaveLeft) {
  // The device is busy when the door hangs up (it starts taking bytes only a moment after the
  // door has written its last one); a modem hangs up the moment DTR falls, so everything
  // written before must be out of the door by then.
  constexpr size_t kScreenBytes = 256 * 1024;  // more than a pseudo-terminal holds
  std::atomic<bool> written{false};
  std::string got;
  std::thread modem([&] {
    while (!written.load()) usleep(1000);
    usleep(300 * 1000);
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (got.size() < kScreenBytes && poll(&p, 1, 5000) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  for (size_t i = 0; i + 3 < kScreenBytes; ++i) platform::PortOut(kBase + kUartRbrThr, 'x');
  for (char c : std::string("ATZ")) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(c));
  written.store(true);
  platform::PortOut(kBase + kUartMcr, 0x00);
  const uint8_t lsr = platform::PortIn(kBase + kUartLsr);
  modem.join();
  EXPECT_EQ(lsr & kLsrTransmitterEmpty, kLsrTransmitterEmpty) << "nothing waits in the door when DTR has fallen";
  EXPECT_EQ(got.size(), kScreenBytes);
  EXPECT_EQ(got.substr(got.size() >= 3 ? got.size() - 3 : 0), "ATZ");
}

// The door's end closes the device only after everything it sent has left (a log-off screen
// larger than the device holds, with the other side slow to read).
TEST_F(LineTtyTest, ClosingSendsWhatWaitsFirst) {
  constexpr size_t kScreenBytes = 256 * 1024;  // more than a pseudo-terminal holds
  std::atomic<bool> written{false};
  std::string got;
  std::thread caller([&] {
    while (!written.load()) usleep(1000);
    usleep(300 * 1000);
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (got.size() < kScreenBytes && poll(&p, 1, 2000) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
  });
  for (size_t i = 0; i + 3 < kScreenBytes; ++i) platform::PortOut(kBase + kUartRbrThr, 'x');
  for (char c : std::string("BYE")) platform::PortOut(kBase + kUartRbrThr, static_cast<uint8_t>(c));
  written.store(true);
  pi::PowerOffLines();
  caller.join();
  EXPECT_EQ(got.size(), kScreenBytes);
  EXPECT_EQ(got.substr(got.size() >= 3 ? got.size() - 3 : 0), "BYE");
}

// The door watches the carrier itself (through DCD): the device must not block the door's opens
// and reads on a missing carrier, nor take the line's flow control or hang-up into its own hands.
TEST_F(LineTtyTest, TheDeviceLeavesCarrierAndHangUpToTheDoor) {
  const termios t = SlaveSettings();
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_FALSE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_cflag & HUPCL);
}

// A serial device whose modem lines are all off but those the door raises (a three-wire cable
// from the door's port: data, data and ground).
int g_device_lines = 0;
int ThreeWireDevice(int /*fd*/, unsigned long request, int* bits) {
  if (request == TIOCMGET) {
    *bits = g_device_lines;
  } else if (request == TIOCMBIS) {
    g_device_lines |= *bits;
  } else if (request == TIOCMBIC) {
    g_device_lines &= ~*bits;
  }
  return 0;
}

// ",3wire": the carrier (and CTS and DSR, which the cable lacks as well) is present while the
// door holds the port, so that the door neither ends the call nor waits to send; its hang-up
// still drops DTR. Without the option the same device has no caller.
TEST_F(LineTtyTest, ThreeWireCableTakesTheCarrierAsPresent) {
  pi::PowerOffLines();
  pi::SetModemIoctl(ThreeWireDevice);
  for (const bool three_wire : {false, true}) {
    SCOPED_TRACE(three_wire ? "three-wire" : "modem lines");
    g_device_lines = TIOCM_DTR | TIOCM_RTS;
    std::string error;
    platform::LineSetting setting;
    setting.kind = "tty";
    setting.device = slave_name_;
    setting.three_wire = three_wire;
    pi::WireLine(1, pi::OpenLine(1, setting, error));
    platform::PortOut(kBase + kUartMcr, kDtrRtsOut2);
    pi::LinesPoll();
    const uint8_t expected = three_wire ? (kMsrDcd | kMsrCts | kMsrDsr) : 0;
    EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & (kMsrDcd | kMsrCts | kMsrDsr), expected);
    platform::PortOut(kBase + kUartMcr, 0x00);  // the door hangs up
    EXPECT_EQ(g_device_lines & TIOCM_DTR, 0) << "DTR dropped at the device";
    pi::PowerOffLines();
  }
  pi::SetModemIoctl(nullptr);
}

TEST_F(LineTtyTest, OtherSideGoingAwayDropsCarrier) {
  close(master_);
  master_ = -1;
  pi::LinesPoll();
  EXPECT_EQ(platform::PortIn(kBase + kUartMsr) & kMsrDcd, 0);
}

// The line closing must not drop DTR (only the door's hang-up does), and a FOSSIL driver keeps
// the device at its locked rate whatever rate function 00h names.
TEST_F(LineTtyTest, FossilKeepsTheLockedRateAndTheDeviceKeepsDtrOnClose) {
  pi::PowerOffLines();
  termios t = SlaveSettings();
  const int fd = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  cfsetospeed(&t, B38400);
  cfsetispeed(&t, B38400);
  t.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
  platform::testing::SetFossilLoaded(true);
  std::string error;
  platform::LineSetting setting;
  setting.kind = "tty";
  setting.device = slave_name_;
  pi::WireLine(1, pi::OpenLine(1, setting, error));
  platform::Registers r{};
  r.set_ah(0x04);
  platform::Intr(0x14, r);
  r = {};
  r.set_ah(0x00);
  r.set_al(0x03);  // 19200 (the rate field 000), 8N1: what the door asks for 38400 or 57600
  platform::Intr(0x14, r);
  t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing the device would drop DTR";
  // With the rate given in the machine setting, that rate.
  pi::PowerOffLines();
  setting.lock_bps = 57600;
  pi::WireLine(1, pi::OpenLine(1, setting, error));
  r = {};
  r.set_ah(0x00);
  r.set_al(0xA3);  // 2400 bits per second, 8N1: a port locked by the setting stays at its rate
  platform::Intr(0x14, r);
  t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  close(fd);
}

TEST_F(LineTtyTest, WhatCameBeforeTheOpenIsDiscarded) {
  ASSERT_EQ(write(master_, "junk\n", 5), 5);
  usleep(20000);
  pi::LinesPoll();
  platform::PortIn(kBase + kUartRbrThr);
  platform::PortOut(kBase + kUartIer, kIerReceivedData);  // the driver arms its receive interrupt: the open
  pi::LinesPoll();
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kLsrDataReady, 0) << "nothing waits after the open";
  ASSERT_EQ(write(master_, "k", 1), 1);
  std::string got;
  for (int i = 0; i < 50 && got.empty(); ++i) {
    usleep(2000);
    pi::LinesPoll();
    while (platform::PortIn(kBase + kUartLsr) & kLsrDataReady)
      got.push_back(static_cast<char>(platform::PortIn(kBase + kUartRbrThr)));
  }
  EXPECT_EQ(got, "k");
}

// The transmitter follows what the device takes: with nobody reading the other side, the door
// is held after a device's worth of bytes instead of handing a whole backlog to the host.
TEST_F(LineTtyTest, TransmitterPacesToTheDevice) {
  size_t sent = 0;
  while (sent < 512 * 1024 && (platform::PortIn(kBase + kUartLsr) & kLsrThrEmpty)) {
    platform::PortOut(kBase + kUartRbrThr, 'x');
    ++sent;
    pi::LinesFlush();
  }
  EXPECT_LT(sent, 64u * 1024) << "the transmitter stays ready while the device takes nothing";
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kTransmitterBits, 0);
  // The caller reads: the transmitter has room again.
  char buf[65536];
  while (read(master_, buf, sizeof buf) > 0 && !(platform::PortIn(kBase + kUartLsr) & kLsrThrEmpty)) pi::LinesFlush();
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kLsrThrEmpty, kLsrThrEmpty);
}

// A device that goes away ends the call as a socket does: no carrier, and nothing holds the
// transmitter, so the door's sends do not wait out the CTS bound.
TEST_F(LineTtyTest, AVanishedDeviceLeavesNoCtsWait) {
  close(master_);
  master_ = -1;
  pi::LinesPoll();
  const uint8_t msr = platform::PortIn(kBase + kUartMsr);
  EXPECT_EQ(msr & kMsrDcd, 0);
  EXPECT_EQ(msr & kMsrCts, kMsrCts);
  EXPECT_EQ(platform::PortIn(kBase + kUartLsr) & kLsrThrEmpty, kLsrThrEmpty);
}

}  // namespace
