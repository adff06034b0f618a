// FIXME: placeholder until the helpers land.
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/idle.h"
#include "platform/internal.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/testing.h"
#include <cstdlib>
namespace platform {
int ParamCount() { return 0; }
PString ParamStr(int) { return {}; }
PString GetEnv(const char*) { return {}; }
// Ends the program by exception, so destructors run on the way up to RunProgram or RunHalting,
// which turn it into the exit code.
void Halt(int code) { throw HaltSignal{code}; }
void RunError(int code, const PString&) { Halt(code); }
// 0 is success; any other code ends the program. A failed TextFile::Reset gives 2, so CheckIo
// throws by way of RunError and Halt, and RunProgram returns 2.
void CheckIo(int e, const PString& f) { if (e) RunError(e, f); }
const char* ErrorMeaning(int) { return ""; }
void AddExitProc(void (*)()) {}
// A program that returns normally gives 0. Exceptions other than HaltSignal pass through to the
// caller.
int RunProgram(int, char**, void (*program)()) { try { program(); } catch (HaltSignal& h) { return h.code; } return 0; }
int RunHalting(const std::vector<std::string>&, void (*program)()) { try { program(); } catch (HaltSignal& h) { return h.code; } return 0; }
void CheckPendingSignal() {}
TimeOfDay GetTime() { return {10, 0, 0, 0}; }
CalendarDate GetDate() { return {2026, 12, 22, 2}; }
// The clock stands still: two readings differ by 0, so a wait measured with it never runs out.
int64_t MonotonicMs() { return 0; }
void SetVirtualClock(int, int, int, int, int, int, int) {}
void UseHostClock() {}
bool ClockIsVirtual() { return false; }
void AdvanceClockMs(int64_t) {}
// The block is zeroed and comes from calloc, so it has to go back through FreeMem, which ignores
// the size. Null when the host has no memory left.
void* GetMem(size_t n) { return std::calloc(1, n); }
void FreeMem(void* p, size_t) { std::free(p); }
// A constant; it does not shrink as GetMem hands out blocks.
long MemAvail() { return 400000; }
void ResetHeap() {}
void IdleWait() {}
static uint8_t file_mode = kFileModeReadWrite;
// Only remembered for FileMode; opening a file does not consult it.
void SetFileMode(uint8_t m) { file_mode = m; }
uint8_t FileMode() { return file_mode; }
std::string HostPath(const PString& p) { return p.Str(); }
bool FindFirst(const PString&, uint8_t) { return false; }
// Does no splitting: the whole path becomes the name, with directory and extension empty.
void FSplit(const PString& p, PString& d, PString& n, PString& e) { d.Clear(); n = p; e.Clear(); }
RecordFile::~RecordFile() {}
void RecordFile::Assign(const PString& p) { name_ = p; }
// Opening fails for reading and for writing alike, so callers take their path for a file that
// cannot be opened.
int RecordFile::Reset() { return 2; }
int RecordFile::Rewrite() { return 3; }
int RecordFile::Read(void*) { return 100; }
int RecordFile::Write(const void*) { return 101; }
int RecordFile::Seek(long) { return 0; }
long RecordFile::FileSize() { return 0; }
// A loop that reads until the end of the file stops before its first read.
bool RecordFile::Eof() { return true; }
int RecordFile::Close() { return 0; }
TextFile::~TextFile() {}
void TextFile::Assign(const PString& p) { name_ = p; }
int TextFile::Reset() { return 2; }
int TextFile::Rewrite() { return 3; }
int TextFile::Append() { return 3; }
int TextFile::Close() { return 0; }
// Empties the line as well as failing, so the caller does not go on with the previous line's text.
int TextFile::ReadLn(PString& l) { l.Clear(); return 100; }
// Reports success and delivers 26, Ctrl-Z, the DOS end-of-text mark.
int TextFile::ReadChar(uint8_t& c) { c = 26; return 0; }
bool TextFile::Eof() { return true; }
bool TextFile::Eoln() { return true; }
// Text output is dropped but reported as written, unlike RecordFile::Write, which returns an
// error.
int TextFile::Write(const PString&) { return 0; }
int TextFile::WriteLn(const PString&) { return 0; }
int TextFile::WriteLn() { return 0; }
int TextFile::Flush() { return 0; }
int TextFile::Fill() { return 0; }
// Default settings; the string passed in is left untouched.
MachineSettings ReadMachineSettings(std::string&) { return {}; }
void BootMachine(const MachineSettings&) {}
void PowerOff() {}
void Trace(const std::string&) {}
namespace internal {
void BootClock(const MachineSettings&) {}
}  // namespace internal
namespace testing {
void BootTestMachine(const TestMachineConfig&) {}
}  // namespace testing
}  // namespace platform
