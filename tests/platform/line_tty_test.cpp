// A serial-device line on a pseudo-terminal: the UART's programming reaches termios.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/internal.h"
#include "platform/line_backend.h"
#include "platform/ports.h"
#include "platform/testing.h"

namespace {

namespace pi = platform::internal;
constexpr uint16_t kBase = 0x3F8;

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
  platform::PortOut(kBase, '+');
  EXPECT_EQ(MasterRead(), "+");
  for (char c : std::string("ATZ\r")) platform::PortOut(kBase, static_cast<uint8_t>(c));
  EXPECT_EQ(MasterRead(), "ATZ\r");
  ASSERT_EQ(write(master_, "OK\r", 3), 3);
  std::string got;
  for (int tries = 0; tries < 50 && got.size() < 3; ++tries) {
    pi::LinesPoll();
    while (platform::PortIn(kBase + 5) & 0x01) got.push_back(static_cast<char>(platform::PortIn(kBase)));
    usleep(2000);
  }
  EXPECT_EQ(got, "OK\r");
  EXPECT_EQ(platform::PortIn(kBase + 6) & 0x90, 0x90) << "a device without modem lines is on line";
}

TEST_F(LineTtyTest, LineFormatFollowsTheUart) {
  // 38400 bits per second, 7 data bits, even parity, 2 stop bits. (A pseudo-terminal keeps
  // eight data bits and no parity whatever it is told, so only rate and stop bits show.)
  platform::PortOut(kBase + 3, 0x80);
  platform::PortOut(kBase + 0, 3);
  platform::PortOut(kBase + 1, 0);
  platform::PortOut(kBase + 3, 0x1E);
  termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_FALSE(t.c_cflag & PARODD);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  // 2400, 8N1, odd parity.
  platform::PortOut(kBase + 3, 0x80);
  platform::PortOut(kBase + 0, 48);
  platform::PortOut(kBase + 3, 0x0B);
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
  for (size_t i = 0; i + 3 < kScreenBytes; ++i) platform::PortOut(kBase, 'x');
  for (char c : std::string("ATZ")) platform::PortOut(kBase, static_cast<uint8_t>(c));
  written.store(true);
  platform::PortOut(kBase + 4, 0x00);
  const uint8_t lsr = platform::PortIn(kBase + 5);
  modem.join();
  EXPECT_EQ(lsr & 0x40, 0x40) << "nothing waits in the door when DTR has fallen";
  EXPECT_EQ(got.size(), kScreenBytes);
  EXPECT_EQ(got.substr(got.size() >= 3 ? got.size() - 3 : 0), "ATZ");
}

TEST_F(LineTtyTest, OtherSideGoingAwayDropsCarrier) {
  close(master_);
  master_ = -1;
  pi::LinesPoll();
  EXPECT_EQ(platform::PortIn(kBase + 6) & 0x80, 0x00);
}

}  // namespace
