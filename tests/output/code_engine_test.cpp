// The code engine: a table of board texts and the exact bytes they expand to, for an ANSI and a
// plain-text caller, in the live and the capture pass; the part spill; the conference codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bbs/door.h"
#include "output/code_engine.h"
#include "platform/clock.h"
#include "support/test_machine.h"

namespace {

const std::string kEsc = "\x1b";

struct Expansion {
  std::string part1, part2, part3;
  std::string All() const { return part1 + part2 + part3; }
};

class CodeEngineTest : public yaktest::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door.UserName = "Bob";
    door.RealName = "Christopher";
    door.Calls = 42;
    door.TimeLeft = 3600;
    door.ShowInWho = 0;
    door.RatioType = 1;
    door.RatioValue = 2;
    door.UploadBytes = 1000;
    door.DownloadBytes = 500;
    door.ByteLimit = 100000;
    door.DownloadFiles = 3;
    door.UploadFiles = 7;
    door.Conference = 0x10003;  // the low 16 bits are conference 3
    door.Calls = 42;
    door.SentBy = "";
    Apply();
  }
  void Apply() {
    Config = config;
    DoorRec = door;
    CommandNode = 1;
  }
  Expansion Expand(const std::string& text, uint8_t live = 1) {
    PString a, b, c;
    ExpandCodes(PString(text), a, b, c, live);
    return {a.Str(), b.Str(), c.Str()};
  }
};

// A conference list line in the board's columns: keyword 1-10, number 14-16, name from 20.
std::string ConfLine(int number, const std::string& name, const std::string& dir) {
  char line[128];
  std::snprintf(line, sizeof line, "CONFERENCE   %3d   %-20s %s\r\n", number, name.c_str(), dir.c_str());
  return line;
}

struct Case {
  const char* text;
  std::string expected;
};

TEST_F(CodeEngineTest, AnsiCallerLivePassTable) {
  const std::vector<Case> cases = {
      // Colour codes: background first, the foreground digit only in upper case.
      {"@X07Hello", kEsc + "[0;37;40mHello"},
      {"@X1F", kEsc + "[1;37;44m"},
      {"@X8E", kEsc + "[1;33;40;5m"},
      {"@x1f", kEsc + "[1;30;44m"},
      {"@X1f", kEsc + "[1;30;44m"},
      {"@Xf0", kEsc + "[0;30;47;5m"},
      {"@XZZ!", kEsc + "[1;30;47m!"},
      {"@X07@X07", kEsc + "[0;37;40m" + kEsc + "[0;37;40m"},
      {"end@X0", "end"},  // cut short by the end of the text
      {"end@X", "end"},
      // Clear screen, either case; without its "@" it is text.
      {"@CLS@a", kEsc + "[2Ja"},
      {"@cls@", kEsc + "[2J"},
      {"@CLS", "@CLS"},
      // Information codes and the closing "@".
      {"@USERNAME@", "Bob"},
      {"@username", "Bob"},
      {"@USERNAMES", "BobS"},
      {"@NAME@!", "Bob!"},
      {"@FOO@", "@FOO@"},
      {"a@", "a@"},
      {"@", "@"},
      {"@@USERNAME@", "@Bob"},
      {"@WHO1@|", "NO |"},
      {"@CALLS@", "42"},
      {"@NODE@", "1"},
      {"@TIMELEFT@", "60"},
      {"@TIME@", "10:00:00"},
      {"@TIMEx", "10:00:00x"},
      {"@DATE@", "12-22-26"},
      {"@SYSOP@ of @BOARDNAME@ in @LOCATED@", "Test Sysop of Test Board in Testville"},
      {"@LOCATION@", "Testville"},
      {"@CONFNUM@", "3"},
      {"@PROTOCOL@", "None"},
      {"@RATIOTYPE@ @RATIO@", "FILES&BYTES 2"},
      {"@BYTESAVAIL@", "1500"},
      {"@DLBYTES@/@UPBYTES@", "500/1000"},
      {"@DLFILES@/@UPFILES@", "3/7"},
      {"@SECURITY@", "10"},
      // Cursor codes.
      {"@LEFT@@RIGHT@@UP@@DOWN@", kEsc + "[1D" + kEsc + "[1C" + kEsc + "[1A" + kEsc + "[1B"},
      {"@GOTOXY:10,5@x", kEsc + "[5;10Hx"},
      {"@GOTOXY:1,24@", kEsc + "[24;1H"},
      {"@GOTOXY:", kEsc + "[0;0H"},
      // Codes with an empty text swallow the next character whatever it is.
      {"@HANGUP@x", "x"},
      {"@PAUSEOFFxy", "y"},
      {"@SENTBYab", "b"},
      {"@MCI1@x", "x"},
      // An MCI code without a text leaves a following ":" for a width modifier.
      {"@MCI1:A3@|", "   |"},
      {"@MCI0:B2@|", "  |"},
      // Codes with a marker keep a character that is not "@".
      {"@DELAY@x", "x"},
      {"@DELAYx", "x"},
      {"@ENTER@", "\r\n"},
      {"@ENTERx", "\r\nx"},
      // Width modifiers.
      {"@USERNAME@:A6@|", "Bob   |"},
      {"@USERNAME@:B6@|", "   Bob|"},
      {"@USERNAME@:a6@|", "Bob   |"},
      {"@REALNAME@:A5@|", "Chris|"},
      {"@REALNAME@:B5@|", "Chris|"},
      {"@USERNAME@:A3@|", "Bob|"},
      {"@USERNAME@:A0@|", "|"},
      {"@USERNAME@:B0@|", "|"},
      {"@USERNAME:A6@|", "Bob   |"},
      {"@USERNAME@:A 6@|", "Bob   |"},
      {"@USERNAME@:A$A@|", "Bob       |"},
      {"@USERNAME@:A6@:A6@", "Bob   :A6@"},
      {"x:A5@", "x:A5@"},
      {"@USERNAME@:A5", "Bob:A5"},
      {"@USERNAME@:Axy@", "Bob:Axy@"},
      {"@USERNAME@:A123456@",
       "Bob:A12345"
       "6@"},
      {"@USERNAME@:A-3@", "Bob:A-3@"},
      {"@USERNAME@:A6@@USERNAME@", "Bob   Bob"},
      // Output between the code and its modifier is never cut into: the modifier stays text.
      {"@USERNAME@@X07:A2@|", "Bob" + kEsc + "[0;37;40m:A2@|"},
      {"@USERNAME@@CLS@:B9@", "Bob" + kEsc + "[2J:B9@"},
      {"@FOO:A5@", "@FOO:A5@"},
      {"@:A5@", "@:A5@"},
      // Names in any case; a code at the very end of the text.
      {"@UsErNaMe@", "Bob"},
      {"x@USERNAME", "xBob"},
      {"@ENTER", "\r\n"},
      // Width modifiers after the codes with a marker, with an empty text and with arguments.
      {"@TIME@:A5@|", "10:00|"},
      {"@DATE:B10@|", "  12-22-26|"},
      {"@ENTER@:A3@|", "\r\n |"},
      {"@DELAY@:A3@|", "   |"},
      {"@PAUSEON@:B2@|", "  |"},
      {"@HANGUP:A2@|", "A2@|"},
      {"@GOTOXY:3,4@:A2@|", kEsc + "[|"},
      {"@GOTOXY:123,4567@", kEsc + "[0;12H67@"},
      {"@CONFNUM@:B4@|", "   3|"},
      {"@LEFT@:A1@|", kEsc + "|"},
      {"@MCIx@y", "y"},
      {"@MCIx:A2@|", "  |"},
      {"@CLS@:A2@|", kEsc + "[2J:A2@|"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text).All(), c.expected) << "text: " << c.text;
}

// Every pair of colour digits, with a digit that is none (and a lower-case foreground digit,
// which is none either): the PC's colour order mapped to ANSI's, a bright background as blink.
TEST_F(CodeEngineTest, EveryColourCodeGivesItsSequence) {
  const std::string digits = "0123456789ABCDEFZ";
  const int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  auto sequence = [&](char b, char f) {
    const size_t bi = digits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(b))));
    const size_t fi = digits.find(f);
    std::string text = kEsc + "[";
    text += fi >= 16 ? "1;30" : std::string(fi < 8 ? "0;" : "1;") + std::to_string(30 + ansi_colour[fi % 8]);
    text += bi >= 16 ? ";47" : ";" + std::to_string(40 + ansi_colour[bi % 8]) + (bi < 8 ? "" : ";5");
    return text + "m";
  };
  for (char b : digits + "abcdef") {
    for (char f : digits + "abcdef") {
      const std::string code = std::string("@X") + b + f;
      EXPECT_EQ(Expand(code + "|").All(), sequence(b, f) + "|") << code;
      const PString text(code);
      uint8_t out[kExpandedBytes];
      const int n = ExpandColourCodes(text, out);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(std::max(n, 0))), sequence(b, f))
          << code;
    }
  }
}

TEST_F(CodeEngineTest, PlainTextCallerGetsNoColourButCursorCodes) {
  door.Emulation = "TTY";
  Apply();
  const std::vector<Case> cases = {
      {"@X07Hello", "Hello"},
      {"@X1F@X8Ea", "a"},
      {"@CLS@", "\x0c"},
      {"@UP@@GOTOXY:3,4@", kEsc + "[1A" + kEsc + "[4;3H"},
      {"@USERNAME@@X07:A2@|", "Bo|"},  // no colour sequence to protect
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text).All(), c.expected) << "text: " << c.text;
  door.Emulation = "ans";
  Apply();
  EXPECT_EQ(Expand("@X07").All(), kEsc + "[0;37;40m");
}

TEST_F(CodeEngineTest, CapturePassKeepsPauseAndHangupAndDropsDelayAndSoh) {
  config.BaudRate = 38400;  // a hang-up would reach the port in the live pass
  Apply();
  EXPECT_EQ(Expand("@PAUSE@x", 0).All(), "@PAUSE@x");
  EXPECT_EQ(Expand("@HANGUP@ ok", 0).All(), "@HANGUP@ ok");
  EXPECT_EQ(Expand("a@DELAY@b", 0).All(), "ab");
  EXPECT_EQ(Expand("a\x01"
                   "b",
                   0)
                .All(),
            "ab");
  EXPECT_EQ(Expand("@USERNAME@ @X07", 0).All(), "Bob " + kEsc + "[0;37;40m");
  // The pause code's seven characters stand in for it, whatever the seventh is.
  EXPECT_EQ(Expand("@PAUSEx", 0).All(), "@PAUSExx");
  EXPECT_EQ(Expand("@PAUSE", 0).All(), "@PAUSE");
  EXPECT_EQ(Expand("@PAUSE@:A3@|", 0).All(), "@PA|");
  EXPECT_EQ(Expand("@HANGUP@:A3@|", 0).All(), "@HANGUP@:A3@|");
}

TEST_F(CodeEngineTest, DelayWaitsOnlyInTheLivePass) {
  int64_t before = platform::MonotonicMs();
  Expand("@DELAY@@DELAY@", 0);
  EXPECT_EQ(platform::MonotonicMs(), before);
  Expand("@DELAY@@DELAY@", 1);
  EXPECT_GE(platform::MonotonicMs() - before, 200);
}

TEST_F(CodeEngineTest, PauseCodesChangePagingAndClearResetsTheLineCount) {
  State().LineCount = 9;
  State().PauseEnabled = 0;
  EXPECT_EQ(Expand("@PAUSEON@").All(), "");
  EXPECT_EQ(State().PauseEnabled, 1);
  EXPECT_EQ(State().LineCount, 0);
  State().LineCount = 9;
  EXPECT_EQ(Expand("@pauseoff@").All(), "");
  EXPECT_EQ(State().PauseEnabled, 0);
  EXPECT_EQ(State().LineCount, 0);
  State().LineCount = 9;
  Expand("@CLS@");
  EXPECT_EQ(State().LineCount, 1);
}

TEST_F(CodeEngineTest, FieldValuesAndTheirRules) {
  struct FieldCase {
    std::function<void(DoorRecord&, BbsConfig&)> set;
    const char* text;
    std::string expected;
  };
  const std::vector<FieldCase> cases = {
      {[](DoorRecord& d, BbsConfig&) { d.ByteLimit = 1000; }, "@BYTESAVAIL@", "1000"},
      {[](DoorRecord& d, BbsConfig&) { d.DownloadBytes = 2500; }, "@BYTESAVAIL@", "0"},
      {[](DoorRecord& d, BbsConfig&) {
         d.UploadBytes = 2e10;
         d.DownloadBytes = 0;
         d.ByteLimit = 2147483647;
       },
       "@BYTESAVAIL@", "2147483647"},
      {[](DoorRecord& d, BbsConfig&) {
         d.RatioValue = 1;
         d.UploadBytes = 2.5;
         d.DownloadBytes = 0;
       },
       "@BYTESAVAIL@", "2"},  // halves to even
      {[](DoorRecord& d, BbsConfig&) {
         d.RatioValue = 1;
         d.UploadBytes = 3.5;
         d.DownloadBytes = 0;
         d.ByteLimit = 2147483647;
       },
       "@BYTESAVAIL@", "4"},  // halves to even, upwards
      {[](DoorRecord& d, BbsConfig&) {
         d.RatioValue = 1;
         d.UploadBytes = 2147483645.5;
         d.DownloadBytes = 0.25;
         d.ByteLimit = 2147483647;
       },
       "@BYTESAVAIL@", "2147483645"},  // the nearest whole number near the top of the range
      {[](DoorRecord& d, BbsConfig&) {
         d.RatioType = 4;
         d.ByteLimit = 5000;
         d.BytesUsed = 1200;
       },
       "@BYTESAVAIL@ @RATIO@ @RATIOTYPE@", "3800 DISABLED DISABLED"},
      {[](DoorRecord& d, BbsConfig&) { d.RatioType = 9; }, "[@RATIOTYPE@]", "[]"},
      {[](DoorRecord& d, BbsConfig&) { d.ShowInWho = 1; }, "@WHO1@", "YES"},
      {[](DoorRecord& d, BbsConfig&) { d.TimeLeft = -61; }, "@TIMELEFT@", "-1"},
      {[](DoorRecord& d, BbsConfig&) { d.Conference = 0xFFFF; }, "@CONFNUM@", "-1"},
      {[](DoorRecord& d, BbsConfig& c) {
         d.Protocol = 2;
         c.ProtocolNames[2] = "Zmodem";
       },
       "@PROTOCOL@", "Zmodem"},
      {[](DoorRecord& d, BbsConfig&) { d.Protocol = 40; }, "[@PROTOCOL@]", "[]"},
      {[](DoorRecord& d, BbsConfig&) { d.UserName = "A@X07B"; }, "@USERNAME@", "A@X07B"},
      // The caller's own fields cannot act on a terminal: control bytes show as "?".
      {[](DoorRecord& d, BbsConfig&) { d.UserName = "Mal\x1b[2J\r\n\x7f!"; }, "@USERNAME@|@NAME:A9@|",
       "Mal?[2J???"
       "!|Mal?[2J?"
       "?|"},
      {[](DoorRecord& d, BbsConfig&) {
         d.RealName = "R\x07";
         d.Location = "L\x0c";
         d.Phone = "P\x08";
         d.Computer = "C\x1b";
         d.BaudString = "B\x01";
         d.SentBy = "S\x1f";
         d.OnlineBaud = "O\x0d";
         d.NetName = "N\x0a";
         d.LastDateOn = "D\x09";
       },
       "@REALNAME@@LOCATION@@PHONE@@COMPUTER@@BAUDSTR@@SENTBY@@ONLINEBAUD@@NETNAME@@LASTDATEON@", "R?L?P?C?B?S?O?N?D?"},
      {[](DoorRecord& d, BbsConfig&) {
         d.Computer = "PC";
         d.CpsDown = 1200;
         d.CpsUp = -3;
         d.MessagesLeft = 5;
         d.MessagesRead = 70000;
         d.LastDateOn = "01-02-26";
         d.BaudString = "38400";
         d.OnlineBaud = "14400";
         d.NetName = "Net";
         d.Phone = "555-0100";
         d.NodeNumber = 12;
         d.SecurityLevel = 255;
       },
       "@COMPUTER@ @CPSDOWN@ @CPSUP@ @MSGLEFT@ @MSGREAD@ @LASTDATEON@ @BAUDSTR@ @ONLINEBAUD@ @NETNAME@ @PHONE@ "
       "@NODE@ @SECURITY@",
       "PC 1200 -3 5 70000 01-02-26 38400 14400 Net 555-0100 12 255"},
      // A code text of one "@" leaves the one before it as the text a width modifier fits, and
      // the modifier cuts no more than the "@" it follows.
      {[](DoorRecord& d, BbsConfig&) { d.UserName = "@"; }, "@REALNAME@@USERNAME@:A4@|", "Christopher|"},
      // Damaged real fields count as nothing, as BYTESAVAIL does.
      {[](DoorRecord& d, BbsConfig&) {
         d.DownloadBytes = std::numeric_limits<double>::quiet_NaN();
         d.UploadBytes = std::numeric_limits<double>::infinity();
       },
       "@DLBYTES@ @UPBYTES@ @BYTESAVAIL@", "0 0 0"},
      {[](DoorRecord& d, BbsConfig&) {
         d.DownloadBytes = -std::numeric_limits<double>::infinity();
         d.UploadBytes = 1234.4;
       },
       "@DLBYTES@ @UPBYTES@", "0 1234"},
  };
  for (const FieldCase& c : cases) {
    DoorRecord saved_door = door;
    BbsConfig saved_config = config;
    c.set(door, config);
    Apply();
    EXPECT_EQ(Expand(c.text).All(), c.expected) << "text: " << c.text;
    door = saved_door;
    config = saved_config;
  }
}

TEST_F(CodeEngineTest, McTextListGivesItsNodes) {
  McTextNode second{};
  second.Text = "two";
  McTextNode first{};
  first.Text = "one";
  first.Next = &second;
  DoorBlock block{};
  block.McTextList = &first;
  DoorBlockPtr = &block;
  EXPECT_EQ(Expand("@MCI1@|@MCI2|@MCI3@|").All(), "one|two||");
  DoorBlockPtr = nullptr;
}

TEST_F(CodeEngineTest, OutputSpillsIntoThreePartsWithoutSplittingPieces) {
  Expansion plain = Expand(std::string(255, 'a'));
  EXPECT_EQ(plain.part1.size(), 254u);
  EXPECT_EQ(plain.part2, "a");
  EXPECT_EQ(plain.part3, "");

  // A colour sequence of ten characters may bring a part to 253, not beyond.
  Expansion fits = Expand(std::string(243, 'a') + "@X07bc");
  EXPECT_EQ(fits.part1, std::string(243, 'a') + kEsc + "[0;37;40mb");
  EXPECT_EQ(fits.part2, "c");
  Expansion moves = Expand(std::string(244, 'a') + "@X07b");
  EXPECT_EQ(moves.part1, std::string(244, 'a'));
  EXPECT_EQ(moves.part2, kEsc + "[0;37;40mb");

  // A 99-character code text, 31 times: two per part in parts 1 and 2, part 3 full at 255.
  door.SentBy = PString(std::string(99, 's'));
  Apply();
  std::string text;
  for (int i = 0; i < 31; ++i) text += "@SENTBY@";
  Expansion spill = Expand(text);
  EXPECT_EQ(spill.part1.size(), 198u);
  EXPECT_EQ(spill.part2.size(), 198u);
  EXPECT_EQ(spill.part3.size(), 255u);

  // Huge widths stop at the end of part 3.
  Expansion wide = Expand("@USERNAME@:A32767@");
  EXPECT_EQ(wide.part1.size() + wide.part2.size() + wide.part3.size(), 254u + 254u + 255u);
}

TEST_F(CodeEngineTest, PlainRunsAroundCodeTextsSpillAndStopAtTheEnd) {
  door.SentBy = PString(std::string(99, 's'));
  Apply();
  const std::string s99(99, 's');
  struct SpillCase {
    std::string text;
    std::string part1, part2, part3;
  };
  const SpillCase cases[] = {
      // Plain characters after code texts fill part 1 to 254 and go on in part 2.
      {"@SENTBY@@SENTBY@" + std::string(100, 'a'), s99 + s99 + std::string(56, 'a'), std::string(44, 'a'), ""},
      // The third part takes plain characters up to 255; the rest finds no room.
      {"@SENTBY@@SENTBY@@SENTBY@@SENTBY@@SENTBY@" + std::string(200, 'a'), s99 + s99, s99 + s99,
       s99 + std::string(156, 'a')},
      // A run ends at a code, at a pause character and at a width modifier; a colon before
      // anything else is plain.
      {"ab:c@X07de\x01"
       "fg:A3@hi",
       "ab:c" + kEsc + "[0;37;40mdefg:A3@hi", "", ""},
      {"x@SENTBY@:A3@y:z", "xsssy:z", "", ""},
  };
  for (const SpillCase& c : cases) {
    const Expansion e = Expand(c.text, 0);
    EXPECT_EQ(e.part1, c.part1) << c.text;
    EXPECT_EQ(e.part2, c.part2) << c.text;
    EXPECT_EQ(e.part3, c.part3) << c.text;
  }
}

TEST_F(CodeEngineTest, ConferenceNameAndOrdinalFromTheBoardFiles) {
  WriteFile("CONFCFG.1", "; conferences of node 1\r\n" + ConfLine(0, "Main_Board", "C:\\MAIN") +
                             ConfLine(3, "Chat_&_Talk", "C:\\CHAT") + ConfLine(12, "Files", "C:\\FILES"));
  WriteFile("ABC.NFO",
            "CONFERENCE 0\r\n"
            "conference 5\r\n"
            "CONFERENCE 3\r\n"
            "CONFERENCE 12\r\n"
            "\r\n"
            "CONFERENCE 7\r\n");
  door.ConfAccess = "ABC";
  Apply();
  EXPECT_EQ(ConferenceName(3).Str(), "Chat & Talk");
  EXPECT_EQ(ConferenceName(12).Str(), "Files");
  EXPECT_EQ(ConferenceName(4).Str(), "");
  EXPECT_EQ(Expand("[@CONFNAME@]").All(), "[Chat & Talk]");
  EXPECT_EQ(ConferenceOrdinal(0), 0);
  EXPECT_EQ(ConferenceOrdinal(5), 1);
  EXPECT_EQ(ConferenceOrdinal(3), 2);
  EXPECT_EQ(ConferenceOrdinal(12), 3);
  EXPECT_EQ(ConferenceOrdinal(7), -1);  // after the empty line
  config.MapConfNumbers = 1;
  Apply();
  EXPECT_EQ(Expand("@CONFNUM@").All(), "2");
}

TEST_F(CodeEngineTest, MissingConferenceFilesGiveEmptyAnswers) {
  config.MapConfNumbers = 1;
  door.ConfAccess = "NOP";
  Apply();
  EXPECT_EQ(Expand("[@CONFNAME@][@CONFNUM@][@LASTDIR@]").All(), "[][-1][0]");
}

}  // namespace
