// The 8259 model and interrupt delivery at the platform's call boundaries.
#include <gtest/gtest.h>

#include <string>

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"

namespace {

std::string g_order;

void Irq3Handler() {
  g_order += "3";
  platform::PortOut(0x20, 0x20);
}
void Irq4Handler() {
  g_order += "4";
  platform::PortOut(0x20, 0x20);
}
void Irq4NoEoi() { g_order += "4"; }
// Raises IRQ 3 while serving IRQ 4 with interrupts enabled: the higher priority nests.
void Irq4Nesting() {
  g_order += "4(";
  platform::RaiseIrq(3);
  platform::EnableInterrupts();
  platform::DisableInterrupts();
  g_order += ")";
  platform::LowerIrq(3);
  platform::PortOut(0x20, 0x20);
}

void Irq3NoEoi() { g_order += "3"; }
// Raises IRQ 3 while serving IRQ 4 and lets it nest; neither handler ends its interrupt.
void Irq4NestingNoEoi() {
  g_order += "4";
  platform::RaiseIrq(3);
  platform::EnableInterrupts();
  platform::DisableInterrupts();
  platform::LowerIrq(3);
}

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::TestMachineConfig config;
    config.caller_on_com1 = false;
    platform::testing::BootTestMachine(config);
    g_order.clear();
    platform::SetIntVec(0x0B, &Irq3Handler);
    platform::SetIntVec(0x0C, &Irq4Handler);
    platform::PortOut(0x21, 0x00);
  }
  void TearDown() override {
    for (int irq = 0; irq < 8; ++irq) platform::LowerIrq(irq);
  }
};

TEST_F(PicTest, BootMaskAndMaskRegister) {
  platform::testing::BootTestMachine();
  EXPECT_EQ(platform::PortIn(0x21), 0xB8) << "COM lines masked as the BIOS leaves them";
  platform::PortOut(0x21, 0x5A);
  EXPECT_EQ(platform::PortIn(0x21), 0x5A);
}

TEST_F(PicTest, LowerLineNumberIsServedFirst) {
  platform::DisableInterrupts();
  platform::RaiseIrq(4);
  platform::RaiseIrq(3);
  EXPECT_EQ(g_order, "");
  platform::EnableInterrupts();
  EXPECT_EQ(g_order, "34");
}

TEST_F(PicTest, MaskedRequestWaitsUntilUnmasked) {
  platform::PortOut(0x21, 0x10);
  platform::RaiseIrq(4);
  platform::PortIn(0x3FD);
  EXPECT_EQ(g_order, "");
  platform::PortOut(0x20, 0x0A);  // read the request register
  EXPECT_EQ(platform::PortIn(0x20), 0x10);
  platform::PortOut(0x21, 0x00);
  EXPECT_EQ(g_order, "4");
}

TEST_F(PicTest, DisabledInterruptsHoldDelivery) {
  platform::DisableInterrupts();
  platform::RaiseIrq(4);
  platform::PortIn(0x3FD);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "");
  platform::EnableInterrupts();
  EXPECT_EQ(g_order, "4");
}

TEST_F(PicTest, EdgeTriggeredOncePerRise) {
  platform::RaiseIrq(4);
  platform::PortIn(0x3FD);
  platform::PortIn(0x3FD);
  EXPECT_EQ(g_order, "4");
  platform::LowerIrq(4);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "44");
}

TEST_F(PicTest, WithdrawnRequestIsNotServed) {
  platform::DisableInterrupts();
  platform::RaiseIrq(4);
  platform::LowerIrq(4);
  platform::EnableInterrupts();
  EXPECT_EQ(g_order, "");
}

TEST_F(PicTest, InServiceBlocksUntilEndOfInterrupt) {
  platform::SetIntVec(0x0C, &Irq4NoEoi);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "4");
  platform::PortOut(0x20, 0x0B);
  EXPECT_EQ(platform::PortIn(0x20), 0x10) << "IRQ 4 in service";
  platform::LowerIrq(4);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "4") << "no second delivery while in service";
  platform::PortOut(0x20, 0x64);  // specific end of interrupt for line 4
  EXPECT_EQ(g_order, "44");
}

TEST_F(PicTest, HigherPriorityNestsWhenTheHandlerEnablesInterrupts) {
  platform::SetIntVec(0x0C, &Irq4Nesting);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "4(3)");
  EXPECT_TRUE(platform::InterruptsEnabled());
}

TEST_F(PicTest, NonSpecificEndOfInterruptEndsTheHighestPriorityInService) {
  platform::SetIntVec(0x0B, &Irq3NoEoi);
  platform::SetIntVec(0x0C, &Irq4NestingNoEoi);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  ASSERT_EQ(g_order, "43");
  platform::PortOut(0x20, 0x0B);  // read the in-service register
  ASSERT_EQ(platform::PortIn(0x20), 0x18);
  platform::PortOut(0x20, 0x20);  // ends IRQ 3, the nested one
  EXPECT_EQ(platform::PortIn(0x20), 0x10);
  platform::PortOut(0x20, 0x20);
  EXPECT_EQ(platform::PortIn(0x20), 0x00);
}

TEST_F(PicTest, NoHandlerStillEndsTheRequest) {
  platform::SetIntVec(0x0C, nullptr);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  platform::PortOut(0x20, 0x0B);
  EXPECT_EQ(platform::PortIn(0x20), 0x00);
  platform::RaiseIrq(3);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "3");
}

void SerialBiosStandIn() { g_order += "14"; }

TEST(IntrTest, SerialInterruptGoesToTheFossilDriverOnlyWhenOneIsLoaded) {
  platform::testing::BootTestMachine();
  g_order.clear();
  platform::SetIntVec(0x14, &SerialBiosStandIn);
  platform::Registers r{};
  r.set_ah(0x04);
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x0400) << "no driver: the registers stay as they were";
  EXPECT_EQ(g_order, "14") << "the installed vector runs instead";
  platform::testing::SetFossilLoaded(true);
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x0C) << "highest function offered";
  EXPECT_EQ(g_order, "14");
  r = {};
  r.set_ah(0x04);
  r.dx = 1;  // COM2: nothing wired there
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x0400);
}

}  // namespace
