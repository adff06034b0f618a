// Local keys: the key-name syntax of the scripted keyboard and the byte sequences that real
// terminals send, decoded into PC BIOS key codes.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::keyboard;
using Bytes = std::vector<uint8_t>;

// Builds the two bytes that an extended key takes in the output: a zero, then the scan code. Keys
// with a character of their own are a single byte, so an expected result is a flat run in which
// Ext(59) counts as {0, 59} and 'a' as {'a'}.
Bytes Ext(uint8_t scan) { return {0, scan}; }

// The function keys run in blocks of ten: 59 to 68 plain, 84 to 93 with Shift, 94 to 103 with
// Ctrl. The table checks both ends of each block, where an offset that is wrong by one shows. Alt
// letters follow no such formula (Q is 16, A is 30, Z is 44), so they are checked one by one.
// Names are matched without regard to case, and a doubled opening brace stands for one literal
// brace.
TEST(KeyNames, EveryNamedKey) {
  struct Case {
    const char* text;
    Bytes keys;
  };
  const Case cases[] = {
      {"abc", {'a', 'b', 'c'}},
      {"{F1}", Ext(59)},
      {"{F10}", Ext(68)},
      {"{Shift-F1}", Ext(84)},
      {"{Shift-F10}", Ext(93)},
      {"{Ctrl-F1}", Ext(94)},
      {"{Ctrl-F10}", Ext(103)},
      {"{Alt-A}", Ext(30)},
      {"{Alt-Q}", Ext(16)},
      {"{Alt-M}", Ext(50)},
      {"{Alt-Z}", Ext(44)},
      {"{Alt-x}", Ext(45)},
      {"{Alt-F}", Ext(33)},  // the letter F, not a function key
      {"{Alt-1}", Ext(120)},
      {"{Alt-9}", Ext(128)},
      {"{Alt-0}", Ext(129)},
      {"{PgUp}", Ext(73)},
      {"{PgDn}", Ext(81)},
      {"{Up}", Ext(72)},
      {"{Down}", Ext(80)},
      {"{Left}", Ext(75)},
      {"{Right}", Ext(77)},
      {"{Enter}", {13}},
      {"{Esc}", {27}},
      {"{Bksp}", {8}},
      {"{Tab}", {9}},
      {"{{", {'{'}},
      {"}", {'}'}},
      {"{f1}{PGUP}", {0, 59, 0, 73}},
      {"\x82\xFE", {0x82, 0xFE}},  // code page 437 bytes stand for themselves
  };
  for (const Case& c : cases) {
    // A fresh list for each row, so that a name reported for one row cannot fail the rows after
    // it.
    std::vector<std::string> unknown;
    EXPECT_EQ(ParseKeyNames(c.text, &unknown), c.keys) << c.text;
    EXPECT_TRUE(unknown.empty()) << c.text;
  }
}

// An unknown name must not swallow its neighbours: a, b and c still arrive in order. The names are
// reported in the order of the text with their braces on, including near misses such as an Alt
// with no key after it and a function key number 0.
TEST(KeyNames, UnknownNamesGiveNoKeyAndAreReported) {
  std::vector<std::string> unknown;
  EXPECT_EQ(ParseKeyNames("a{F11}b{Alt-}{Shift-F0}{Nope}c", &unknown), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(unknown, (std::vector<std::string>{"{F11}", "{Alt-}", "{Shift-F0}", "{Nope}"}));
  unknown.clear();
  // A brace that never closes is not a name; the stream's end drops it.
  EXPECT_EQ(ParseKeyNames("x{F1", &unknown), (Bytes{'x'}));
  EXPECT_EQ(unknown, (std::vector<std::string>{"{F1"}));
}

// One parser lives through all the reads, because the unfinished name is state kept between calls
// to Feed. The cuts fall inside a name, between the two braces of a doubled one, and inside a name
// again. The brace left at the end of the second read is undecided until the third makes it a
// literal; the one in the fourth read then opens a new name. Shift-F2 is 84 + 1 = 85.
TEST(KeyNames, NamesMaySplitAcrossReads) {
  KeyNameParser parser;
  Bytes out;
  parser.Feed("a{Sh", out);
  EXPECT_EQ(out, (Bytes{'a'}));
  parser.Feed("ift-F2}{", out);
  parser.Feed("{", out);
  parser.Feed("{Ent", out);
  parser.Feed("er}", out);
  EXPECT_EQ(out, (Bytes{'a', 0, 85, '{', 13}));
}

// One row of a decoding table: a label for the failure message, what the terminal sends, and the
// keys expected. The bytes are a C string that ends at the first NUL, so input containing NUL
// cannot be put in this table; the Ctrl-Space test uses std::string for that reason.
struct Sequence {
  const char* from;
  const char* bytes;
  Bytes keys;
};

// Runs each row on a decoder of its own, so that nothing left half read passes into the next row.
// The clock is only the number handed in, so no real time passes.
void ExpectDecoded(TerminalFlavour flavour, const std::vector<Sequence>& table) {
  for (const Sequence& s : table) {
    TerminalDecoder decoder(flavour, true);
    Bytes out;
    decoder.Feed(s.bytes, 1000, out);
    // Exactly the full wait after the last byte, undecided input has to be settled: a lone ESC
    // becomes Esc, and ESC O becomes Alt-O. Without this call those rows would still be waiting
    // and give no key.
    decoder.Tick(1000 + TerminalDecoder::kEscapeWaitMs, out);
    EXPECT_EQ(out, s.keys) << s.from;
    EXPECT_FALSE(decoder.Waiting()) << s.from;
  }
}

// The number after the semicolon is the modifier: 2 is Shift, 3 Alt and 5 Ctrl, so the same F1
// ending in P gives 84 with 2 and 94 with 5. Ctrl on an arrow is ignored and gives the plain
// arrow. The Alt digits are written as two joined literals because a hex escape takes in every hex
// digit that follows it. UTF-8 characters come out as their code page 437 byte, and one without a
// glyph there gives no key.
TEST(TerminalKeys, XtermAndTmuxSequences) {
  ExpectDecoded(TerminalFlavour::kXterm, {
                                             {"xterm F1", "\x1BOP", Ext(59)},
                                             {"xterm F4", "\x1BOS", Ext(62)},
                                             {"xterm F5", "\x1B[15~", Ext(63)},
                                             {"xterm F6", "\x1B[17~", Ext(64)},
                                             {"xterm F10", "\x1B[21~", Ext(68)},
                                             {"rxvt/putty F1", "\x1B[11~", Ext(59)},
                                             {"xterm Shift-F1", "\x1B[1;2P", Ext(84)},
                                             {"xterm Shift-F4", "\x1B[1;2S", Ext(87)},
                                             {"xterm Shift-F5", "\x1B[15;2~", Ext(88)},
                                             {"xterm Shift-F10", "\x1B[21;2~", Ext(93)},
                                             {"old xterm Shift-F1", "\x1BO2P", Ext(84)},
                                             {"xterm Ctrl-F1", "\x1B[1;5P", Ext(94)},
                                             {"xterm Ctrl-F5", "\x1B[15;5~", Ext(98)},
                                             {"xterm Ctrl-F10", "\x1B[21;5~", Ext(103)},
                                             {"xterm Alt-F2", "\x1B[1;3Q", Ext(105)},
                                             {"xterm F11 is no door key", "\x1B[23~", Ext(133)},
                                             {"PgUp", "\x1B[5~", Ext(73)},
                                             {"PgDn", "\x1B[6~", Ext(81)},
                                             {"Up normal mode", "\x1B[A", Ext(72)},
                                             {"Down application mode", "\x1BOB", Ext(80)},
                                             {"Right", "\x1B[C", Ext(77)},
                                             {"Left application mode", "\x1BOD", Ext(75)},
                                             {"Ctrl-Left as Left", "\x1B[1;5D", Ext(75)},
                                             {"Home", "\x1B[H", Ext(71)},
                                             {"Home tmux", "\x1B[1~", Ext(71)},
                                             {"End", "\x1BOF", Ext(79)},
                                             {"End tmux", "\x1B[4~", Ext(79)},
                                             {"Ins", "\x1B[2~", Ext(82)},
                                             {"Del", "\x1B[3~", Ext(83)},
                                             {"Alt-x", "\x1Bx", Ext(45)},
                                             {"Alt-Shift-H", "\x1BH", Ext(35)},
                                             {"Alt-1",
                                              "\x1B"
                                              "1",
                                              Ext(120)},
                                             {"Alt-0",
                                              "\x1B"
                                              "0",
                                              Ext(129)},
                                             {"Alt-O waits, then is Alt-O", "\x1BO", Ext(24)},
                                             {"lone Esc after the wait", "\x1B", {27}},
                                             {"Esc Esc", "\x1B\x1B", {27, 27}},
                                             {"Enter", "\r", {13}},
                                             {"Backspace as DEL", "\x7F", {8}},
                                             {"Backspace as Ctrl-H", "\b", {8}},
                                             {"Tab", "\t", {9}},
                                             {"Ctrl-A", "\x01", {1}},
                                             {"keypad Enter", "\x1BOM", {13}},
                                             {"keypad 7 in application mode", "\x1BOw", {'7'}},
                                             {"UTF-8 letter", "\xC3\xA9", {0x82}},
                                             {"UTF-8 box drawing", "\xE2\x94\x80", {0xC4}},
                                             {"UTF-8 without a glyph", "\xE2\x82\xAC", {}},
                                         });
}

// The flavour decides what a code means: 23 with a tilde is Shift-F1 (84) here, but F11 (133) for
// xterm. The codes have gaps, so a plain subtraction does not work: 25 gives 86, yet 28 gives 88,
// not 89.
TEST(TerminalKeys, LinuxConsoleSequences) {
  ExpectDecoded(TerminalFlavour::kLinuxConsole, {
                                                    {"linux F1", "\x1B[[A", Ext(59)},
                                                    {"linux F5", "\x1B[[E", Ext(63)},
                                                    {"linux F6", "\x1B[17~", Ext(64)},
                                                    {"linux Shift-F1", "\x1B[23~", Ext(84)},
                                                    {"linux Shift-F2", "\x1B[24~", Ext(85)},
                                                    {"linux Shift-F3", "\x1B[25~", Ext(86)},
                                                    {"linux Shift-F5", "\x1B[28~", Ext(88)},
                                                    {"linux Shift-F7", "\x1B[31~", Ext(90)},
                                                    {"linux Shift-F10", "\x1B[34~", Ext(93)},
                                                    {"linux Home", "\x1B[1~", Ext(71)},
                                                    {"linux Alt-h", "\x1Bh", Ext(35)},
                                                });
}

// An unknown sequence is taken whole up to its final byte, so none of its characters leak out as
// typed keys, and the letter behind it still counts. ESC before a control byte starts no sequence
// and both are keys. A broken UTF-8 lead byte is dropped without taking the following letter
// along.
TEST(TerminalKeys, UnknownSequencesDoNothingAndTheNextKeyStillCounts) {
  ExpectDecoded(TerminalFlavour::kXterm, {
                                             {"unknown tilde code", "\x1B[99~a", {'a'}},
                                             {"unknown final", "\x1B[5za", {'a'}},
                                             {"private reply", "\x1B[?1;2cb", {'b'}},
                                             {"unknown SS3",
                                              "\x1BOz"
                                              "c",
                                              {'c'}},
                                             {"linux F6 form unknown", "\x1B[[Zd", {'d'}},
                                             {"Esc and a control byte", "\x1B\r", {27, 13}},
                                             {"sequence then key", "\x1B[A\x1BOPq", {0, 72, 0, 59, 'q'}},
                                             {"broken UTF-8", "\xC3z", {'z'}},
                                         });
}

// Follows one decoder through a slow Shift-F5 that arrives in three reads, with ticks just before
// and just after the time when the first ESC alone would have run out.
TEST(TerminalKeys, AnEscapeWaitsForTheRestOfItsSequence) {
  TerminalDecoder decoder;
  Bytes out;
  decoder.Feed("\x1B", 1000, out);
  decoder.Tick(1000 + TerminalDecoder::kEscapeWaitMs - 1, out);
  EXPECT_TRUE(out.empty());  // not yet: it may be the start of a sequence
  EXPECT_TRUE(decoder.Waiting());
  constexpr int64_t wait = TerminalDecoder::kEscapeWaitMs;
  // These bytes restart the wait. The tick below comes 30 ms after them, though 20 ms past the
  // wait counted from the ESC, so the case holds only while kEscapeWaitMs is above 30.
  decoder.Feed("[1", 1000 + wait - 10, out);
  decoder.Tick(1000 + wait + 20, out);  // the wait counts from the last byte
  EXPECT_TRUE(out.empty());
  // The final byte completes the sequence, so the key is out at once, without a tick.
  decoder.Feed("5;2~", 1000 + wait + 25, out);
  EXPECT_EQ(out, Ext(88));
  EXPECT_FALSE(decoder.Waiting());

  // A sequence that never finishes is dropped after the wait.
  out.clear();
  // Unlike a lone ESC, an unfinished sequence gives no key, not even Esc, and the next x is plain
  // text.
  decoder.Feed("\x1B[1;", 2000, out);
  decoder.Tick(2000 + TerminalDecoder::kEscapeWaitMs, out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(decoder.Waiting());
  decoder.Feed("x", 2100, out);
  EXPECT_EQ(out, (Bytes{'x'}));
}

// The added sequence shares its first three bytes with the built-in F1 form, and both must decode
// from one read: 59 + 9 = 68 for the added one, then 59.
TEST(TerminalKeys, SequencesFromTheTerminalDescriptionComeFirst) {
  TerminalDecoder decoder;
  decoder.AddSequence("\x1B[[Q", kScanF1 + 9);  // some terminal's own F10
  Bytes out;
  decoder.Feed("\x1B[[Q\x1B[[A", 0, out);
  EXPECT_EQ(out, (Bytes{0, 68, 0, 59}));
}

TEST(TerminalKeys, CtrlSpaceIsAWholeExtendedKey) {
  // The terminal's NUL is Ctrl-2 of the PC: 0 and scan code 3, so the key after it stays a key
  // of its own whether it comes in the same read or a later one, and an ESC before it is Esc.
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // Each string is one call to Feed. The s suffix on the literals keeps their full length; as
    // plain C strings they would end at the NUL.
    std::vector<std::string> reads;
    Bytes keys;
  } cases[] = {
      {"NUL then a letter", {"\0a"s}, {0, kScanCtrl2, 'a'}},
      {"NUL then F1 in the next read", {"\0"s, "\x1BOP"s}, {0, kScanCtrl2, 0, 59}},
      {"two NULs then Enter", {"\0\0\r"s}, {0, kScanCtrl2, 0, kScanCtrl2, 13}},
      {"ESC then NUL", {"\x1B\0x"s}, {27, 0, kScanCtrl2, 'x'}},
  };
  for (const Case& c : cases) {
    TerminalDecoder decoder;
    Bytes out;
    // All reads carry the same time, so the cut between them is tested, not the wait.
    for (const std::string& read : c.reads) decoder.Feed(read, 1000, out);
    decoder.Tick(1000 + TerminalDecoder::kEscapeWaitMs, out);
    EXPECT_EQ(out, c.keys) << c.what;
  }
  // A NUL in a stream of key names means the same key.
  EXPECT_EQ(ParseKeyNames("a\0{Enter}"s), (Bytes{'a', 0, kScanCtrl2, 13}));
}

// With UTF-8 off, a byte above 0x7F is a finished character and comes out without a tick.
TEST(TerminalKeys, EightBitInputWithoutUtf8PassesThrough) {
  TerminalDecoder decoder(TerminalFlavour::kXterm, false);
  Bytes out;
  decoder.Feed(
      "\x82"
      "a",
      0, out);
  EXPECT_EQ(out, (Bytes{0x82, 'a'}));
}

// A terminal that sends Alt with bit 8 set, when it said it cannot send ESC first: the Alt
// letters and digits in that form are Alt keys; other 8-bit characters stay text, and with the
// setting off (the terminal sends Alt as ESC and the key) every one of them is text.
TEST(TerminalKeys, EightBitMetaIsReadAsAltOnlyWhereTheTerminalSendsIt) {
  // Alt adds 0x80 to the character: x is 0x78, so Alt-x is 0xF8, which in UTF-8 is C3 B8. The
  // pound sign is 0xA3, which would be Alt with 0x23, a number sign; that is no Alt key, so it
  // stays text and becomes 0x9C. E acute is 0xE9, the same value as Alt-i, so only the setting can
  // tell the two apart.
  struct Case {
    const char* what;
    bool utf8;
    bool eight_bit_meta;
    std::string bytes;
    Bytes keys;
  } cases[] = {
      {"UTF-8 Alt-x", true, true, "\xC3\xB8", Ext(45)},
      {"UTF-8 Alt-3", true, true, "\xC2\xB3", Ext(122)},
      {"UTF-8 Alt-H (shifted)", true, true, "\xC3\x88", Ext(35)},
      {"8-bit Alt-h", false, true, "\xE8", Ext(35)},
      {"8-bit Alt-0", false, true, "\xB0", Ext(129)},
      {"UTF-8 pound sign, no Alt key", true, true, "\xC2\xA3", Bytes{0x9C}},
      {"8-bit Alt-comma, no Alt key", false, true, "\xAC", Bytes{0xAC}},
      {"UTF-8 e acute as text", true, false, "\xC3\xA9", Bytes{0x82}},
      {"UTF-8 e grave as text", true, false, "\xC3\xA8", Bytes{0x8A}},
      {"ESC x still Alt-x", true, true, "\x1bx", Ext(45)},
      {"a character beyond Latin-1", true, true, "\xE2\x96\x88", Bytes{0xDB}},
  };
  for (const Case& c : cases) {
    TerminalDecoder decoder(TerminalFlavour::kXterm, c.utf8);
    // Set before the first byte is fed, since the setting decides how those bytes are read.
    decoder.SetEightBitMeta(c.eight_bit_meta);
    Bytes out;
    decoder.Feed(c.bytes, 0, out);
    decoder.Tick(TerminalDecoder::kEscapeWaitMs, out);
    EXPECT_EQ(out, c.keys) << c.what;
  }
}

}  // namespace
