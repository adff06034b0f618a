// The frame of every door run: start-up with its three refusals, the normal end, and CloseDoor,
// the one orderly early end of a call.
#include "door/startup.h"

#include <cstdio>
#include <initializer_list>
#include <new>

#include "bbs/door.h"
#include "bbs/node_status.h"
#include "bbs/string_base.h"
#include "comm/port.h"
#include "console/status_line.h"
#include "output/ansi_local.h"
#include "output/pipeline.h"
#include "output/text_display.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/door_lock.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "text/text.h"

namespace {

constexpr uint8_t kCtrlBreakVector = 0x1B;
constexpr uint8_t kCtrlCVector = 0x23;

constexpr int kRefusalExitCode = 1;

// The string base blocks: entries 1-50, 51-99, 100-150 and 151-200 of 256 bytes each.
constexpr size_t kStringsABytes = 50 * 256;
constexpr size_t kStringsBBytes = 49 * 256;
constexpr size_t kStringsCBytes = 51 * 256;
constexpr size_t kStringsDBytes = 50 * 256;

// Close codes with a meaning of their own.
constexpr uint8_t kCodeTreatedAsNormal = 27;
constexpr uint8_t kCodeOffHook = 99;
constexpr uint8_t kCodeSysopExit = 100;

const char kBanner[] = "vELTOR BBS System v1.0 By ZYMRAK vELTOR DEVELOPMENT TEAM                    ";
constexpr uint8_t kRuleChar = 0xC4;
constexpr int kRuleLength = 76;

// The banner and its rule, above every refusal and every close.
void WriteBannerLines() {
  platform::WriteLn(PString(kBanner));
  platform::WriteLn(PString::Repeat(kRuleChar, kRuleLength));
}

// What start-up and the closes keep between calls: the break vectors found at start-up, and the
// guard that makes a close raised while closing end the program with the first close's code.
struct StartUpState {
  platform::InterruptHandler saved_break_vector = nullptr;
  platform::InterruptHandler saved_ctrl_c_vector = nullptr;
  bool vectors_saved = false;
  bool closing = false;
  uint8_t closing_code = 0;
};
StartUpState start_up;

void RestoreVectors() {
  if (!start_up.vectors_saved) return;
  platform::SetIntVec(kCtrlBreakVector, start_up.saved_break_vector);
  platform::SetIntVec(kCtrlCVector, start_up.saved_ctrl_c_vector);
}

// Runs on every end of the program, the run-time error exit included: the vectors go back and
// whatever was captured reaches the capture file.
void ReleaseOnExit() {
  RestoreVectors();
  if (CaptureFile.IsOpen()) CaptureFile.Close();
}

// A refusal at start-up: the banner and the message lines on the local screen (and on standard
// error when the sysop does not see that screen), exit code 1.
[[noreturn]] void Refuse(std::initializer_list<PString> lines) {
  platform::ClrScr();
  WriteBannerLines();
  for (const PString& line : lines) platform::ReportToSysop(line);
  // The journal names the refusal by the line that says why (the one after "BBS closed with
  // errors." where that comes first).
  const PString* why = lines.begin();
  if (lines.size() > 1 && why->Pos(PString("BBS closed with errors")) > 0) ++why;
  platform::NoteEnd("refused", *why);
  platform::Halt(kRefusalExitCode);
}

// How the journal names a close, by its reason.
const char* EndKind(const PString& reason, uint8_t exit_code) {
  struct Kind {
    const char* reason;
    const char* kind;
  };
  static constexpr Kind kKinds[] = {
      {"Sysop exit.", "sysop exit"},       {"Sysop hangup.", "hang-up"},         {"User lockout.", "hang-up"},
      {"Lost carrier", "lost carrier"},    {"Usertime expired", "time used up"}, {"User timeout", "inactivity"},
      {"Forced logoff", "forced log-off"},
  };
  for (const Kind& k : kKinds)
    if (reason == PString(k.reason)) return k.kind;
  return exit_code == 0 ? "normal end" : "closed";
}

// The drive letter a DOS path names when the drive map has no folder for it, else 0.
char UnmappedDrive(const PString& dos_path) {
  const uint8_t letter = dos_path[0];
  const bool has_drive = dos_path[1] == ':' && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
  if (!has_drive || platform::DosDriveMapped(static_cast<char>(letter))) return 0;
  return static_cast<char>(UpperChar(letter));
}

// The line settings the node needs, checked before the port is opened (and so before a caller
// is taken from a listening line): a FOSSIL driver for CommDriver 1, and for a remote call a
// line wired to the port, instead of a door that talks to nobody until it gives up.
void RefuseMissingLine() {
  if (Config.BaudRate == 0 || (Config.CommDriver != kCommDriverFossil && Config.CommDriver != kCommDriverUart)) return;
  const uint16_t port = Config.ComPort;
  if (Config.CommDriver == kCommDriverFossil && !platform::FossilLoaded()) {
    Refuse({"\xFE BBS closed with errors.", "\xFE Fossil driver is not loaded.",
            "\xFE CommDriver 1 uses a FOSSIL driver: set DOOR_FOSSIL=1 to load one."});
  }
  if (DoorRec.LocalMode != 0) return;  // a local logon on a remote node needs no line
  const bool custom = Config.CommDriver == kCommDriverUart && Config.CustomIrq != 0;
  if (custom) {
    const int base = StrToInt(Config.CustomBaseText.Get());
    if (platform::UartBaseWired(static_cast<uint16_t>(base))) return;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(base & 0xFFFF));
    const PString irq = IntToStr(Config.CustomIrq, 0);
    Refuse({"\xFE BBS closed with errors.",
            PString("\xFE No line is wired to the port at ") + hex + "h, IRQ " + irq + ".",
            PString("\xFE Set DOOR_COMn=...,base=") + hex + ",irq=" + irq + " for the COM port of that line."});
  }
  if (port < 1 || port > platform::kComPorts || platform::ComPortWired(port)) return;
  const PString com = "COM" + IntToStr(static_cast<int16_t>(port), 0);
  Refuse({"\xFE BBS closed with errors.",
          "\xFE No line is wired to " + com + " (BaudRate " + LongToStr(Config.BaudRate, 0) + ", a remote node).",
          "\xFE Set DOOR_" + com + ", e.g. DOOR_" + com + "=telnet-listen:0.0.0.0:2323,auto."});
}

// SIGTERM, SIGHUP or SIGINT during the call: the board is told the door has ended (activity 0
// and a log line naming the signal), and the program ends with 128 + the signal. A hang-up
// whose caller has already gone is a lost carrier.
void CloseOnSignal(int sig) {
  if (start_up.closing) platform::Halt(start_up.closing_code);
  if (DoorBlockPtr == nullptr || DoorBlockPtr->State == nullptr) return;
  if (sig == platform::kHangUpSignal && Config.BaudRate != 0 && DoorRec.LocalMode == 0 && State().CarrierWatch &&
      !PortCarrier()) {
    DoorRec.CarrierDropFlag = 1;
    CloseDoor(0, "Lost carrier", true);
  }
  start_up.closing = true;
  start_up.closing_code = static_cast<uint8_t>(platform::kSignalExitBase + sig);
  const PString reason = "Ended by " + platform::SignalName(sig);
  platform::NoteEnd("signal", reason);
  WriteNodeStatus(0, PString());
  WriteLog("BBS Closed (" + reason + ")");
  // The screen stays as the signal found it, with the reason below what the door showed last.
  if (platform::WhereX() != 1) platform::WriteLn();
  platform::ReportToSysop("\xFE " + reason);
  platform::TraceClose(reason.Str(), platform::kSignalExitBase + sig);
  platform::Halt(platform::kSignalExitBase + sig);
}

template <typename T>
void FreeBlock(T*& block, size_t bytes) {
  if (block == nullptr) return;
  platform::FreeMem(block, bytes);
  block = nullptr;
}

// Frees the string blocks, the DoorState and the screen copy, then the DoorBlock; each block at
// most once, so the normal end and CloseDoor can both be reached.
void FreeDoorBlocks() {
  FreeBlock(ScreenCopy, kScreenBlockBytes);
  if (DoorBlockPtr == nullptr) return;
  FreeBlock(DoorBlockPtr->StringsA, kStringsABytes);
  FreeBlock(DoorBlockPtr->StringsB, kStringsBBytes);
  FreeBlock(DoorBlockPtr->StringsC, kStringsCBytes);
  FreeBlock(DoorBlockPtr->StringsD, kStringsDBytes);
  if (DoorBlockPtr->State != nullptr) {
    DoorBlockPtr->State->~DoorState();
    FreeBlock(DoorBlockPtr->State, sizeof(DoorState));
  }
  FreeBlock(DoorBlockPtr, sizeof(DoorBlock));
}

void AllocateDoorBlocks() {
  DoorBlockPtr = new (platform::GetMem(sizeof(DoorBlock))) DoorBlock{};
  DoorBlockPtr->McTextList = nullptr;  // the "MCI" code's list starts empty
  DoorBlockPtr->State = new (platform::GetMem(sizeof(DoorState))) DoorState{};
  DoorBlockPtr->StringsA = static_cast<uint8_t*>(platform::GetMem(kStringsABytes));
  DoorBlockPtr->StringsB = static_cast<uint8_t*>(platform::GetMem(kStringsBBytes));
  DoorBlockPtr->StringsC = static_cast<uint8_t*>(platform::GetMem(kStringsCBytes));
  DoorBlockPtr->StringsD = static_cast<uint8_t*>(platform::GetMem(kStringsDBytes));
}

void SetStartValues() {
  DoorState& s = State();
  s = DoorState{};
  s.Event.EventTime = "00:00";
  s.Event.EventFlags = 1;
  s.Event.EventText = "";
  s.LastEvent.EventTime = "xx:xx";
  s.TimeAllowed = DoorRec.TimeLeft;
  s.LastKeyTime = TimeNow();
  s.ScreenRows = ConfiguredScreenRows();
}

// The line that names the missing configuration file: one backslash before CONFIG however many
// the directory ends with.
PString MissingConfigLine(const PString& veltor, const PString& node_text) {
  PString dir = veltor;
  while (dir.Last() == '\\') dir = StripTrailingBackslash(dir);
  return platform::Showable(PString("\xFE ") + dir + "\\CONFIG." + node_text + " does not exist!");
}

PString CloseCodeLine(uint8_t code) {
  switch (code) {
    case platform::kErrFileNotFound:
      return "\xFE BBS closed with error: (2) file not found.";
    case platform::kErrPathNotFound:
      return "\xFE BBS closed with error: (3) path not found.";
    case platform::kErrAccessDenied:
      return "\xFE BBS closed with error: (5) access denied.";
    case 11:
      return "\xFE Stringtable STRSx.x invalid! ";
    case 12:
      return "\xFE Use CONV.EXE to convert STR.TXT to STRSx.x !";
    case 13:
      return "\xFE Error creating directory! ";
    default:
      return PString("\xFE BBS closed with error: ") + LongToStr(code, 0);
  }
}

// The break vectors as start-up finds them, put back on every end of the program; no close under
// way yet.
void SaveVectors() {
  start_up.saved_break_vector = platform::GetIntVec(kCtrlBreakVector);
  start_up.saved_ctrl_c_vector = platform::GetIntVec(kCtrlCVector);
  start_up.vectors_saved = true;
  start_up.closing = false;
  platform::AddExitProc(ReleaseOnExit);
}

// The board's directory from VELTOR; refused when it is not set.
PString BoardDirectory() {
  const PString veltor = platform::GetEnv("VELTOR");
  if (veltor.Empty()) Refuse({"\xFE Set enviromentstring (e.g. SET VELTOR=C:\\VELTOR)"});
  return veltor;
}

// The node number of the command line's first word; refused outside the board's node range.
uint8_t NodeNumber(const PString& node_text) {
  int32_t node = 0;
  if (node_text.Empty() || !StrToLong(node_text, node) || node < kLowestNode || node > kHighestNode)
    Refuse({"\xFE Nodenumber expected on Commandline [1-225]"});
  return static_cast<uint8_t>(node);
}

// CONFIG.<node> as typed on the command line must exist; the refusal names the drive map when
// the board's drive has no folder, or a folder that does not exist.
void RefuseMissingConfig(const PString& veltor, const PString& node_text) {
  if (FileFound(veltor + "\\CONFIG." + node_text)) return;
  const char drive = UnmappedDrive(veltor);
  const std::string folder = veltor[1] == ':' ? platform::MissingDriveFolder(static_cast<char>(veltor[0])) : "";
  if (drive == 0 && !folder.empty()) {
    Refuse({MissingConfigLine(veltor, node_text),
            platform::Showable(PString("\xFE Drive ") + PString::Char(static_cast<uint8_t>(UpperChar(veltor[0]))) +
                               ": is " + folder.c_str() + " (DOOR_DRIVES), a folder that does not exist.")});
  }
  if (drive == 0) Refuse({MissingConfigLine(veltor, node_text)});
  const PString letter = PString::Char(static_cast<uint8_t>(drive));
  Refuse({MissingConfigLine(veltor, node_text),
          "\xFE Drive " + letter + ": is not mapped: set DOOR_DRIVES, e.g. DOOR_DRIVES=" + letter + "=/srv/bbs"});
}

// CONFIG.<node>, held locked until the door ends, and the caller's drop record.
void LoadRecords(const PString& veltor, const PString& node_text) {
  // The configuration was found a moment ago; one that cannot be opened now (no read
  // permission, locked by the board) must not leave the door running on an empty record.
  uint8_t config_error = LoadBbsConfig();
  if (config_error != 0) platform::RunError(config_error, veltor + "\\CONFIG." + LongToStr(CommandNode, 0));
  // Held until the door ends: boardtool nodes tells a running door from NODE.n's last words.
  (void)platform::HoldDoorLock(veltor + "\\CONFIG." + node_text);
  LoadDoorRecord();
  platform::NoteCaller(DoorRec.UserName.Get());
}

// The driver's refusal of the line: the banner, then why, on the local screen (and on standard
// error when the sysop does not see that screen), exit code 1.
[[noreturn]] void RefuseDriver(const PString& problem) {
  platform::TextMode(platform::kModeColour);
  WriteBannerLines();
  platform::ReportToSysop("\xFE BBS closed with errors.");
  platform::ReportToSysop("\xFE " + problem);
  platform::Halt(kRefusalExitCode);
}

// The caller's line: the node's settings checked, the driver readied, the port opened.
void OpenLine() {
  RefuseMissingLine();
  const PString problem = PortCheckDriver();
  if (!problem.Empty()) RefuseDriver(problem);
  PortOpen();
}

// The status line drawn, and the door's window set below it with the cursor where the board
// left it on the screen.
void PlaceWindow() {
  const int cursor_x = platform::WhereX();
  const int cursor_y = platform::WhereY();
  UpdateStatusLine();

  DoorState& s = State();
  if (s.ScreenRows > platform::WindMaxY() + 1) SetScreenRows(kScreenRowsNormal);
  // Setting the window homes the cursor, so where the status line left it is noted first (in
  // screen rows): a start position that the new window cannot hold falls back to that place.
  const int status_x = platform::WhereX() + platform::WindMinX() - 1;
  const int status_y = platform::WhereY() + platform::WindMinY() - 1;
  platform::Window(1, kStatusLineRows + 1, kScreenColumns, s.ScreenRows - kStatusLineRows);
  const int window_rows = platform::WindMaxY() - platform::WindMinY() + 1;
  const int target_y = cursor_y - kStatusLineRows;
  if (target_y >= 1 && target_y <= window_rows)
    platform::GotoXY(cursor_x, target_y);
  else
    platform::GotoXY(status_x, status_y - platform::WindMinY() + 1);
}

// The first steps of every close: a close raised while closing (the port's last flush meeting a
// dropped line, say) ends the program with the code of the first close instead of starting over.
// Returns the exit code, which is fixed here.
uint8_t BeginClose(uint8_t code, const PString& reason) {
  if (start_up.closing) platform::Halt(start_up.closing_code);
  start_up.closing = true;
  const uint8_t exit_code = code == kCodeTreatedAsNormal ? 0 : code;
  start_up.closing_code = exit_code;
  platform::NoteEnd(EndKind(reason, exit_code), reason);
  return exit_code;
}

// The remote line at the close: hung up after the pre-hang-up text, kept for a sysop exit or with
// NoHangup, the modem string sent on an off-hook close. Returns the code that the closing line
// reports: none for a sysop exit or an off-hook close.
uint8_t ReleaseRemoteLine(uint8_t line_code, bool hang_up) {
  const bool no_hangup = State().NoHangup != 0;
  if ((hang_up || line_code == kCodeOffHook) && !no_hangup) {
    SendRemote(Config.PreHangupString.Get() + PString::Char(ascii::kCr) + PString::Char(ascii::kCr));
    PortHangUp();
  } else if (line_code == kCodeSysopExit) {
    line_code = 0;  // the caller goes back to the board on an open line
  } else if (!no_hangup) {
    PortHangUp();
  }
  if (line_code == kCodeOffHook) {
    SendRemote(Config.EventModemString.Get() + PString::Char(ascii::kCr));
    line_code = 0;
  }
  return line_code;
}

// The port, the capture file, the heap blocks and the vectors given back.
void ReleaseDoor() {
  PortFlush();
  PortClose();
  // The close is on its way out: a capture file that fails to take its last bytes must not turn
  // the orderly end into a run-time error, so its error is dropped here.
  if (DoorRec.CaptureOn && CaptureFile.IsOpen()) CaptureFile.Close();
  FreeDoorBlocks();
  RestoreVectors();
}

}  // namespace

void ResetStartUp() {
  start_up = StartUpState{};
  platform::SetSignalClose(nullptr);
}

void DoorStartUp() {
  ResetAnsiLocal();
  SaveVectors();
  const PString veltor = BoardDirectory();
  const PString node_text = platform::ParamStr(1);
  const uint8_t node = NodeNumber(node_text);
  RefuseMissingConfig(veltor, node_text);

  CommandNode = node;
  QuickStart = UpperCase(platform::ParamStr(2)) == PString("QUICK");
  AllocateDoorBlocks();
  LoadRecords(veltor, node_text);
  if (!QuickStart) LoadStringBase();

  SetStartValues();
  if (Config.BaudRate == 0) DoorRec.LocalMode = 1;
  platform::SetSignalClose(CloseOnSignal);
  OpenLine();

  if (DoorRec.CaptureOn) {
    platform::SetFileMode(platform::kFileModeShared);
    OpenCaptureFile();
  }
  PlaceWindow();
}

void DoorShutdown() {
  if (DoorRec.CaptureOn) CloseCaptureFile();
  FreeDoorBlocks();
  PortClose();
  platform::NoteEnd("normal end");
  platform::TraceClose("normal end", 0);
}

void CloseDoor(uint8_t code, const PString& reason, bool hang_up) {
  const uint8_t exit_code = BeginClose(code, reason);
  // The hang-up rules change only the code that the closing line reports.
  uint8_t line_code = exit_code;
  if (line_code == 0 && State().LockoutAndLogEnabled) WriteLog(PString("BBS Closed (") + reason + ")");
  WriteNodeStatus(0, PString());
  if (Config.BaudRate != 0) line_code = ReleaseRemoteLine(line_code, hang_up);

  platform::TextMode(platform::kModeColour);
  WriteBannerLines();
  platform::WriteLn(PString("\xFE Closing Comport."));
  ReleaseDoor();

  if (!reason.Empty()) platform::WriteLn(PString("\xFE ") + reason);
  if (line_code != 0) platform::WriteLn(CloseCodeLine(line_code));
  platform::TraceClose(reason.Str(), exit_code);
  platform::Halt(exit_code);
}
