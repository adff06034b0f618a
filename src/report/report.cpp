// The report screen: a header, both league tables side by side, the program's banner with the
// board's grand total, in the sysop's colours from YAKRANK.INI; then a key and the normal end.
#include "report/report.h"

#include "bbs/door.h"
#include "comm/port.h"
#include "door/startup.h"
#include "output/ansi_local.h"
#include "output/code_engine.h"
#include "output/pipeline.h"
#include "platform/files.h"
#include "platform/process.h"
#include "report/ranking.h"
#include "text/text.h"

constinit PString ColourSlots[10];

namespace {

enum Slot {
  kRuleColour = 1,
  kFrameColour,
  kTitleColour,
  kRankColour,
  kNameColour,
  kTimeColour,
  kFooterRuleColour,
  kBannerColour,
  kTotalLabelColour,
};
constexpr int kSlots = 9;
constexpr int kSlotWidth = 10;
constexpr const char* kIniName = "YAKRANK.INI";

const char* const kDefaultColours[kSlots + 1] = {
    "", "@X01", "@X16", "@X13", "@X06", "@X07", "@X05", "@X01", "@X13", "@X06",
};

PString Slot(int slot) { return ColourSlots[slot]; }

PString Rule() { return PString::Repeat('-', report::kColumns); }

// A user's name as the user file holds it, on all three places without code expansion: colour
// and information codes in it are shown as the characters they are, control bytes as "?".
void PrintUserName(const PString& name) {
  if (name.Empty()) return;
  const PString shown = platform::Showable(name);
  EchoLocal(shown);
  if (DoorRec.CaptureOn != 0) CaptureWrite(shown);
  if (DoorRec.LocalMode == 0) SendRemote(shown);
}

enum class LastPiece { kPrint, kPrintLn, kFooter };

// Hours right-aligned in four columns and "h ", skipped columns moved over, not written; then
// the minutes in two digits and "min". Hours that fill the four columns need no move (a move by
// 0 would be taken as one column by the caller's terminal and as none by the local screen);
// hours wider than that take the columns before them, so the minutes and all that follows keep
// their columns and the row its width.
void TimeColumn(int32_t minutes, LastPiece last) {
  const int32_t hours = minutes / 60;
  const int32_t rest = minutes - 60 * hours;
  if (hours > 0) {
    const PString hours_text = LongToStr(hours, 0);
    const int skip = report::kHourColumns - hours_text.Length();
    if (skip > 0) CursorRight(static_cast<int16_t>(skip));
    if (skip < 0) CursorLeft(static_cast<int16_t>(-skip));
    Print(hours_text + "h ");
  } else {
    CursorRight(report::kNoHourColumns);
  }
  if (rest < 10) Print("0");
  const PString rest_text = LongToStr(rest, 0);
  switch (last) {
    case LastPiece::kPrint:
      Print(rest_text + "min");
      break;
    case LastPiece::kPrintLn:
      PrintLn(rest_text + "min");
      break;
    case LastPiece::kFooter:
      Print(rest_text + "min @X00");
      break;
  }
}

void TablePlace(int place, const ChatPlace& entry, LastPiece last) {
  Print(Slot(kRankColour) + IntToStr(static_cast<int16_t>(place), 0) + " " + Slot(kNameColour));
  PrintUserName(entry.name);
  Print(Slot(kTimeColour));
  TimeColumn(entry.minutes, last);
}

}  // namespace

void LoadColours() {
  for (int slot = 1; slot <= kSlots; ++slot) ColourSlots[slot] = PString(kDefaultColours[slot]);
  // An INI that is not there, is a directory or cannot be opened leaves the default colours;
  // the one open that proves it readable is the one it is read through.
  constexpr uint8_t kAnyFile = platform::kAttrArchive | platform::kAttrReadOnly | platform::kAttrHidden |
                               platform::kAttrSystem;
  if (!platform::FindFirst(kIniName, kAnyFile)) return;
  platform::TextFile ini;
  ini.Assign(kIniName);
  if (ini.Reset() != 0) return;
  int slot = 1;
  PString line;
  while (slot <= kSlots && !ini.Eof()) {
    platform::CheckIo(ini.ReadLn(line), kIniName);
    if (line.At(1) == ';') continue;
    ColourSlots[slot++] = line.Copy(1, kSlotWidth);
  }
  ini.Close();
}

void ShowReport() {
  // Header: each piece fills the screen rows exactly, so the output wraps by itself.
  Print(PString("@CLS@") + Slot(kRuleColour) + Rule());
  Print(Slot(kFrameColour) + report::kRecordHeadBefore + Slot(kTitleColour) + report::kRecordTitle +
        Slot(kFrameColour) + report::kRecordHeadAfter);
  Print(PString(report::kTotalHeadBefore) + Slot(kTitleColour) + report::kTotalTitle + Slot(kFrameColour) +
        report::kTotalHeadAfter + "@X00");
  Print(Slot(kRuleColour) + Rule() + "@X00");

  for (int place = 1; place <= kLeaguePlaces; ++place) {
    if (place < kLeaguePlaces) Print(" ");
    TablePlace(place, RecordTable.places[place], LastPiece::kPrint);
    if (place < kLeaguePlaces) Print(" ");
    Print(" ");
    TablePlace(place, TotalTable.places[place], LastPiece::kPrintLn);
  }

  Print(Slot(kFooterRuleColour) + Rule());
  Print(Slot(kBannerColour) + report::kBanner + Slot(kTotalLabelColour) + report::kTotalLabel);
  CursorLeft(report::kTimeColumnBack);
  TimeColumn(GrandTotalMinutes, LastPiece::kFooter);
  PrintLn(Slot(kFooterRuleColour) + Rule() + "@X01");

  Print("@PAUSE@");
  DoorShutdown();
  // The program's end runs the exit chain as Halt(0) would, without unwinding to get there.
}

void YakrankMain() {
  ResetRanking();
  LoadColours();
  RankChatters();
  ShowReport();
}
