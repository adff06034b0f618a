// The port layer: the guard, the line ends of each driver, and the refusal of settings the UART
// driver cannot serve.
#include "comm/port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/door.h"
#include "comm/uart_driver.h"
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "support/scratch_board.h"
#include "support/test_machine.h"

namespace {

namespace pt = platform::testing;

// Runs the port layer's calls against a test machine and checks what reaches the caller, which
// registers are touched and what state the UART driver is left in. The fixture resets the global
// Config and gives it the remote COM1 settings, which select the UART; a test then changes the
// fields it is about, opens the port and sends or reads. PortCheckDriver returns the text of a
// refusal, or an empty one when the settings can be served. Teardown closes the UART and stops
// both logs before the base class finishes, even when an ASSERT has ended a test early.
class PortTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    machine.fossil = true;
    DoorTest::SetUp();
    // Config is global and the tests change it, so defaults come first; a CustomIrq of 5 left by
    // the custom port test must not reach the next one. UseRemoteCom1 has to follow, or its
    // settings would be lost.
    Config = BbsConfig{};
    yaktest::UseRemoteCom1(Config);
  }
  void TearDown() override {
    UartClose();
    pt::StopPortLog();
    pt::StopFossilLog();
    DoorTest::TearDown();
  }
};

TEST_F(PortTest, NoLineMeansEveryOperationIsANoOp) {
  struct Case {
    int32_t rate;
    uint8_t driver;
  };
  // Either a rate of 0 or a driver number other than 1 and 2 is enough to mean that there is no
  // line.
  for (const Case& c : std::vector<Case>{{0, 1}, {0, 2}, {0, 0}, {38400, 3}, {38400, 0}}) {
    Config.BaudRate = c.rate;
    Config.CommDriver = c.driver;
    // A key is waiting at the caller's end, so the FALSE and 0 expected below come from the guard
    // and not from a silent line.
    pt::CallerType(1, "k");
    pt::StartPortLog();
    pt::StartFossilLog();
    EXPECT_EQ(PortCheckDriver().Str(), "");
    PortOpen();
    SendRemote("abc");
    SendRemoteLn("abc");
    EXPECT_FALSE(PortCharReady());
    EXPECT_EQ(PortReadChar(), 0);
    EXPECT_FALSE(PortCarrier());
    EXPECT_FALSE(PortRing());
    PortFlush();
    PortHangUp();
    PortClose();
    EXPECT_TRUE(pt::TakePortLog().empty()) << c.rate << "/" << int(c.driver);
    EXPECT_TRUE(pt::TakeFossilLog().empty()) << c.rate << "/" << int(c.driver);
    EXPECT_EQ(pt::CallerReceived(1), "");
    EXPECT_EQ(pt::CallerHangUps(1), 0);
  }
}

TEST_F(PortTest, UartLineEndsAreLfCr) {
  EXPECT_EQ(PortCheckDriver().Str(), "");
  PortOpen();
  // An empty text still sends its line end, so the expected string begins with one.
  SendRemoteLn("");
  SendRemoteLn("ok");
  EXPECT_EQ(pt::CallerReceived(1), "\n\rok\n\r");
}

TEST_F(PortTest, FossilLineEndsAreCrLf) {
  // Driver 1 is the FOSSIL; the fixture's own setting is the UART, driver 2.
  Config.CommDriver = 1;
  EXPECT_EQ(PortCheckDriver().Str(), "");
  PortOpen();
  SendRemoteLn("");
  SendRemoteLn("ok");
  EXPECT_EQ(pt::CallerReceived(1),
            "\r\n"
            "ok\r\n");
}

TEST_F(PortTest, FullLengthTextsAreSentWholeOnBothDrivers) {
  std::string text;
  // The values run from 1 to 255, so the text also holds 11h and 13h, which must go out as plain
  // data.
  for (int i = 0; i < 255; ++i) text.push_back(static_cast<char>(i + 1));
  const PString full(text);
  ASSERT_EQ(full.Length(), 255);
  for (uint8_t driver : {2, 1}) {
    Config.CommDriver = driver;
    PortOpen();
    SendRemote(full);
    EXPECT_EQ(pt::CallerReceived(1), text) << int(driver);
  }
}

TEST_F(PortTest, CallerKeysCarrierAndRingOnTheUart) {
  EXPECT_EQ(PortCheckDriver().Str(), "");
  PortOpen();
  // Typed keys reach the ring only at a call boundary, and PortCharReady is not one, so the
  // carrier check has to come before it.
  pt::CallerType(1, "yo");
  EXPECT_TRUE(PortCarrier());  // its register reads are call boundaries
  ASSERT_TRUE(PortCharReady());
  EXPECT_EQ(PortReadChar(), 'y');
  pt::CallerSetRing(1, true);
  EXPECT_TRUE(PortRing());
  // The 'o' of "yo" is still unread here, so the flush has something to discard.
  PortFlush();
  EXPECT_FALSE(PortCharReady()) << "the UART flush discards what waits";
  pt::CallerHangUp(1);
  EXPECT_FALSE(PortCarrier());
}

TEST_F(PortTest, HangUpAndCloseReleaseTheLine) {
  PortOpen();
  SendRemote("bye");
  PortHangUp();
  PortFlush();
  PortClose();
  EXPECT_EQ(pt::CallerReceived(1), "bye");
  EXPECT_EQ(pt::CallerHangUps(1), 1);
  // COM1 uses IRQ 4, whose vector is 8 + 4 = 0Ch; it goes back to the empty value it had before
  // the open.
  EXPECT_EQ(platform::GetIntVec(0x0C), nullptr);
  EXPECT_FALSE(UartDriverState().open);
}

TEST_F(PortTest, CustomPortFromTheConfigurationTexts) {
  pt::WireTestCaller(2);
  pt::MoveUart(2, 0x2A0, 5);  // 672 decimal
  Config.ComPort = 2;
  // A custom IRQ other than 0 makes the base and vector texts count. Both are decimal: "672" is
  // 2A0h, and "13" is 0Dh, the vector of IRQ 5 (8 + 5).
  Config.CustomIrq = 5;
  Config.CustomBaseText = PString("672");
  Config.CustomVectorText = PString("13");
  EXPECT_EQ(PortCheckDriver().Str(), "");
  PortOpen();
  EXPECT_EQ(UartDriverState().base, 0x2A0);
  EXPECT_EQ(UartDriverState().vector, 0x0D);
  pt::CallerType(2, "c");
  EXPECT_TRUE(PortCarrier());
  ASSERT_TRUE(PortCharReady());
  EXPECT_EQ(PortReadChar(), 'c');
}

// Start-up shows the refusal with the banner (tests/door/startup_test.cpp); the port layer names
// it and touches no register, not even when the line is opened regardless.
TEST_F(PortTest, UnsupportedSettingsAreNamedBeforeAnyRegisterIsTouched) {
  struct Case {
    uint8_t port;
    int32_t rate;
    uint8_t irq;
    const char* message;
  };
  // Each row breaks one limit only. The vector text "15" set below is in range, so the second row
  // is refused for its IRQ. 262144 has 16 low bits of zero: cut to 16 bits it would look like rate
  // 0, which means no line.
  const std::vector<Case> cases = {
      {9, 38400, 0, "COM port 9 is not supported (ports 1 to 8)."},
      {1, 38400, 9, "IRQ 9 is not supported (IRQ 1 to 7)."},
      {1, 230400, 0, "Baud rate 230400 is not supported (2 to 115200)."},
      {1, 65536 * 4, 0, "Baud rate 262144 is not supported (2 to 115200)."},
  };
  for (const Case& c : cases) {
    Config.ComPort = c.port;
    Config.BaudRate = c.rate;
    Config.CustomIrq = c.irq;
    Config.CustomVectorText = PString("15");
    pt::StartPortLog();
    EXPECT_EQ(PortCheckDriver().Str(), c.message);
    PortOpen();
    EXPECT_TRUE(pt::TakePortLog().empty()) << "no register touched: " << c.message;
    EXPECT_FALSE(UartDriverState().open) << c.message;
  }
}

}  // namespace
