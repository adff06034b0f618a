// The interrupt vector table, the CPU's interrupt flag and the delivery of device interrupts.
// A request of the 8259 is served only at the platform's call boundaries (port accesses, key
// tests, clock reads, idle waits, enabling interrupts), never from another thread, and only
// while the interrupt flag is set: the handler is called as a plain function, with the flag
// cleared as on entry to an interrupt gate, and the flag is set again when it returns.
#include "platform/interrupts.h"

#include "platform/bios/fossil_driver.h"
#include "platform/devices/pic8259.h"
#include "platform/lines/line_backend.h"
#include "platform/machine/seams.h"

namespace platform {

namespace {
constexpr int kVectors = 256;
constexpr uint8_t kSerialVector = 0x14;

InterruptHandler g_vectors[kVectors] = {};
}  // namespace

namespace internal {
bool g_interrupt_flag = true;
}  // namespace internal
using internal::g_interrupt_flag;

void DisableInterrupts() { g_interrupt_flag = false; }
void EnableInterrupts() {
  g_interrupt_flag = true;
  if (internal::MasterPic().HasUnmaskedRequest()) ServiceInterrupts();
}
bool InterruptsEnabled() { return g_interrupt_flag; }

InterruptHandler GetIntVec(uint8_t n) { return g_vectors[n]; }
void SetIntVec(uint8_t n, InterruptHandler handler) { g_vectors[n] = handler; }

void Intr(uint8_t n, Registers& regs) {
  if (n == kIntVideoBios) {
    internal::VideoBios(regs);
    return;
  }
  if (n == kSerialVector && internal::FossilResident()) {
    internal::FossilCall(regs);
    return;
  }
  if (InterruptHandler h = g_vectors[n]) h();
}

void RaiseIrq(int irq) { internal::MasterPic().RaiseLine(irq); }
void LowerIrq(int irq) { internal::MasterPic().LowerLine(irq); }

void ServiceInterrupts() {
  if (!g_interrupt_flag) return;
  internal::Pic8259& pic = internal::MasterPic();
  // The common case at every port access: no unmasked request, nothing to deliver.
  if (!pic.HasUnmaskedRequest()) return;
  while (g_interrupt_flag) {
    const int irq = pic.NextRequest();
    if (irq < 0) return;
    pic.Acknowledge(irq);
    InterruptHandler handler = g_vectors[internal::kPicVectorBase + irq];
    g_interrupt_flag = false;
    if (handler) {
      handler();
    } else {
      pic.EndOfInterrupt(irq);  // nobody claimed the line: the request is simply ended
    }
    g_interrupt_flag = true;  // the flags as they were before the interrupt
  }
}

namespace internal {

void ResetInterrupts() {
  for (InterruptHandler& v : g_vectors) v = nullptr;
  g_interrupt_flag = true;
  MasterPic().Reset();
}

}  // namespace internal
}  // namespace platform
