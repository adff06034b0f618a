// The 8259 model and interrupt delivery at the platform's call boundaries.
#include <gtest/gtest.h>

#include <string>

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/testing.h"
#include "platform/testing_lines.h"
#include "support/device_registers.h"

namespace {

using namespace yaktest::devices;

// The log of handler runs, one mark for each. Interrupt handlers take no arguments, so it has to
// be a global; a test outside the fixture must clear it itself.
std::string g_order;

// Ends its interrupt last. Without that write the controller would keep IRQ 3 in service and hold
// back further requests on it and on the lines of lower priority.
void Irq3Handler() {
  g_order += "3";
  platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);
}
void Irq4Handler() {
  g_order += "4";
  platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);
}
// Leaves IRQ 4 in service on purpose, for the tests that look at that state or end it themselves.
void Irq4NoEoi() { g_order += "4"; }
// Raises IRQ 3 while serving IRQ 4 with interrupts enabled: the higher priority nests.
void Irq4Nesting() {
  g_order += "4(";
  platform::RaiseIrq(3);
  // The nested handler runs inside this call, so its "3" lands between the brackets. Interrupts go
  // off again before the handler finishes its own work.
  platform::EnableInterrupts();
  platform::DisableInterrupts();
  g_order += ")";
  platform::LowerIrq(3);
  platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);
}

void Irq3NoEoi() { g_order += "3"; }
// Raises IRQ 3 while serving IRQ 4 and lets it nest; neither handler ends its interrupt.
void Irq4NestingNoEoi() {
  g_order += "4";
  platform::RaiseIrq(3);
  // IRQ 3 is delivered here while IRQ 4 is still in service. On return both are in service, since
  // no handler has sent an end of interrupt.
  platform::EnableInterrupts();
  platform::DisableInterrupts();
  platform::LowerIrq(3);
}

class PicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::TestMachineConfig config;
    // With no caller on COM1, the requests in these tests come from their own RaiseIrq calls.
    config.caller_on_com1 = false;
    platform::testing::BootTestMachine(config);
    g_order.clear();
    platform::SetIntVec(kPicVectorBase + 3, &Irq3Handler);
    platform::SetIntVec(kPicVectorBase + 4, &Irq4Handler);
    // A set bit blocks its line, so 0 opens all eight. It has to come after the boot, which leaves
    // the COM lines masked.
    platform::PortOut(kPicDataPort, 0x00);
  }
  void TearDown() override {
    // Some tests finish with a line still raised; a line that is already high would give no new
    // edge.
    for (int irq = 0; irq < 8; ++irq) platform::LowerIrq(irq);
  }
};

TEST_F(PicTest, BootMaskAndMaskRegister) {
  // Boots again because SetUp has already overwritten the boot mask with 0.
  platform::testing::BootTestMachine();
  EXPECT_EQ(platform::PortIn(kPicDataPort), kPicBootMask) << "COM lines masked as the BIOS leaves them";
  platform::PortOut(kPicDataPort, 0x5A);
  EXPECT_EQ(platform::PortIn(kPicDataPort), 0x5A);
}

TEST_F(PicTest, LowerLineNumberIsServedFirst) {
  // Both requests must be waiting before either is served; otherwise IRQ 4, raised first, could
  // run first and the test would say nothing about priority.
  platform::DisableInterrupts();
  platform::RaiseIrq(4);
  platform::RaiseIrq(3);
  EXPECT_EQ(g_order, "");
  platform::EnableInterrupts();
  EXPECT_EQ(g_order, "34");
}

TEST_F(PicTest, MaskedRequestWaitsUntilUnmasked) {
  platform::PortOut(kPicDataPort, IrqBit(4));
  platform::RaiseIrq(4);
  // A port access is one of the points where interrupts are delivered, so this gives the masked
  // request a chance to slip through.
  platform::PortIn(kCom1 + kUartLsr);
  EXPECT_EQ(g_order, "");
  // Chooses which register the next read of the command port returns; the masked request must
  // still show up there as pending.
  platform::PortOut(kPicCommandPort, kReadRequests);
  EXPECT_EQ(platform::PortIn(kPicCommandPort), IrqBit(4));
  // Delivery happens within the write that clears the mask; no further call is needed.
  platform::PortOut(kPicDataPort, 0x00);
  EXPECT_EQ(g_order, "4");
}

TEST_F(PicTest, DisabledInterruptsHoldDelivery) {
  platform::DisableInterrupts();
  platform::RaiseIrq(4);
  platform::PortIn(kCom1 + kUartLsr);
  // Neither a port access nor an explicit request for service may get past disabled interrupts.
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "");
  platform::EnableInterrupts();
  EXPECT_EQ(g_order, "4");
}

TEST_F(PicTest, EdgeTriggeredOncePerRise) {
  platform::RaiseIrq(4);
  // The line is still high and the handler has ended its interrupt, yet these reads bring no
  // second run: only a new rise counts.
  platform::PortIn(kCom1 + kUartLsr);
  platform::PortIn(kCom1 + kUartLsr);
  EXPECT_EQ(g_order, "4");
  platform::LowerIrq(4);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "44");
}

TEST_F(PicTest, WithdrawnRequestIsNotServed) {
  platform::DisableInterrupts();
  platform::RaiseIrq(4);
  // The line falls before the request is accepted, which takes the request back.
  platform::LowerIrq(4);
  platform::EnableInterrupts();
  EXPECT_EQ(g_order, "");
}

TEST_F(PicTest, InServiceBlocksUntilEndOfInterrupt) {
  platform::SetIntVec(kPicVectorBase + 4, &Irq4NoEoi);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "4");
  platform::PortOut(kPicCommandPort, kReadInService);
  EXPECT_EQ(platform::PortIn(kPicCommandPort), IrqBit(4)) << "IRQ 4 in service";
  platform::LowerIrq(4);
  // This second rise is remembered but held, because IRQ 4 is still in service.
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "4") << "no second delivery while in service";
  // A specific end of interrupt carries the line number in its low bits, hence the + 4. The held
  // request is delivered within the same write.
  platform::PortOut(kPicCommandPort, kPicSpecificEoi + 4);
  EXPECT_EQ(g_order, "44");
}

TEST_F(PicTest, HigherPriorityNestsWhenTheHandlerEnablesInterrupts) {
  platform::SetIntVec(kPicVectorBase + 4, &Irq4Nesting);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "4(3)");
  // The handler left interrupts disabled, so this shows that returning from it restores the state
  // from before, as IRET does.
  EXPECT_TRUE(platform::InterruptsEnabled());
}

TEST_F(PicTest, NonSpecificEndOfInterruptEndsTheHighestPriorityInService) {
  platform::SetIntVec(kPicVectorBase + 3, &Irq3NoEoi);
  platform::SetIntVec(kPicVectorBase + 4, &Irq4NestingNoEoi);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  ASSERT_EQ(g_order, "43");
  platform::PortOut(kPicCommandPort, kReadInService);
  ASSERT_EQ(platform::PortIn(kPicCommandPort), IrqBit(3) | IrqBit(4));
  platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);  // ends IRQ 3, the nested one
  // The in-service register chosen above stays selected across the end-of-interrupt writes, so it
  // is not chosen again.
  EXPECT_EQ(platform::PortIn(kPicCommandPort), IrqBit(4));
  platform::PortOut(kPicCommandPort, kPicNonSpecificEoi);
  EXPECT_EQ(platform::PortIn(kPicCommandPort), 0);
}

TEST_F(PicTest, NoHandlerStillEndsTheRequest) {
  // With a null vector the request is taken and ended with nothing run, so IRQ 4 must not stay in
  // service.
  platform::SetIntVec(kPicVectorBase + 4, nullptr);
  platform::RaiseIrq(4);
  platform::ServiceInterrupts();
  platform::PortOut(kPicCommandPort, kReadInService);
  EXPECT_EQ(platform::PortIn(kPicCommandPort), 0);
  platform::RaiseIrq(3);
  platform::ServiceInterrupts();
  EXPECT_EQ(g_order, "3");
}

void SerialBiosStandIn() { g_order += "14"; }

TEST(IntrTest, SerialInterruptGoesToTheFossilDriverOnlyWhenOneIsLoaded) {
  platform::testing::BootTestMachine();
  // This test does not use the fixture, so the log may still hold marks from an earlier one.
  g_order.clear();
  platform::SetIntVec(0x14, &SerialBiosStandIn);
  platform::Registers r{};
  r.set_ah(0x04);
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x0400) << "no driver: the registers stay as they were";
  EXPECT_EQ(g_order, "14") << "the installed vector runs instead";
  platform::testing::SetFossilLoaded(true);
  // AX still holds 0400h from the first call, so function 04h is asked again. This time the driver
  // answers with 1954h, and the log stays at one "14" because the vector is bypassed.
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x0C) << "highest function offered";
  EXPECT_EQ(g_order, "14");
  r = {};
  r.set_ah(0x04);
  r.dx = 1;  // COM2: nothing wired there
  // A loaded driver leaves AX alone for a port with no line, and this is how a program can tell
  // that the port is not served.
  platform::Intr(0x14, r);
  EXPECT_EQ(r.ax, 0x0400);
}

}  // namespace
