// The telnet codec of the lines: negotiation, what comes in, what goes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/lines/line_backend.h"
#include "platform/lines/telnet_codec.h"

namespace {

using platform::internal::TelnetCodec;

// These are plain char, not uint8_t, so that they fit into a braced std::string list without a
// narrowing conversion.
constexpr char kIac = '\xFF';
constexpr char kWill = '\xFB';
constexpr char kWont = '\xFC';
constexpr char kDo = '\xFD';
constexpr char kDont = '\xFE';
constexpr char kSb = '\xFA';
constexpr char kSe = '\xF0';
constexpr char kEcho = 1;
constexpr char kSga = 3;
constexpr char kBinary = 0;
constexpr char kTtype = 24;
constexpr char kNaws = 31;
constexpr char kNewEnviron = 39;
// The byte after the TTYPE option inside a subnegotiation: SEND goes from the codec to the client,
// IS comes back with the name behind it.
constexpr char kTtypeIs = 0;
constexpr char kTtypeSend = 1;

// Built from a character list, because option 0 (binary) is a NUL byte that would end a C string
// literal; the result is three bytes for every option.
std::string Cmd(char verb, char option) { return std::string{kIac, verb, option}; }

// Returns only the data that this call yields. Replies to the client collect in codec.wire()
// instead, and a half-finished sequence stays in the codec, so consecutive calls act like
// consecutive reads from one connection.
std::string Feed(TelnetCodec& codec, const std::string& bytes) {
  std::string data;
  codec.Input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data);
  return data;
}

TEST(LineTelnetTest, OffersEchoSgaAndBinaryBothWaysAndAsksTheTerminalType) {
  TelnetCodec codec(false, "COM1");
  codec.Start();
  const std::string offer = codec.wire();
  // The search accepts the commands in whatever order they are sent; the size check below is what
  // rules out an extra one: six commands of three bytes make 18.
  for (const std::string& want : {Cmd(kWill, kEcho), Cmd(kWill, kSga), Cmd(kDo, kSga), Cmd(kWill, kBinary),
                                  Cmd(kDo, kBinary), Cmd(kDo, kTtype)}) {
    EXPECT_NE(offer.find(want), std::string::npos);
  }
  EXPECT_EQ(offer.size(), 18u);
  // Drops the offer so that the next look at the wire shows replies alone.
  codec.wire().clear();
  // The client agrees to all of it; nothing more to say, and binary is on both ways.
  Feed(codec, Cmd(kDo, kEcho) + Cmd(kDo, kSga) + Cmd(kWill, kSga) + Cmd(kDo, kBinary) + Cmd(kWill, kBinary));
  // An agreement to our own offer must stay unanswered, or two telnet sides could go on
  // acknowledging each other without end.
  EXPECT_EQ(codec.wire(), "");
  EXPECT_TRUE(codec.binary_in());
  EXPECT_TRUE(codec.binary_out());
}

TEST(LineTelnetTest, RefusesClientEchoAndUnknownOptions) {
  TelnetCodec codec(false, "COM1");
  codec.Start();
  codec.wire().clear();
  // Each direction of an option is negotiated by itself: the codec offered to echo, yet the
  // client's offer to echo is turned down.
  Feed(codec, Cmd(kWill, kEcho));
  EXPECT_EQ(codec.wire(), Cmd(kDont, kEcho));
  codec.wire().clear();
  // WILL is refused with DONT and DO with WONT, in the order received. The terminal type is asked
  // of the client, so a client asking for ours with DO TTYPE is refused although the codec sent
  // the same command itself.
  Feed(codec, Cmd(kWill, kNewEnviron) + Cmd(kDo, kNaws) + Cmd(kDo, kTtype));
  EXPECT_EQ(codec.wire(), Cmd(kDont, kNewEnviron) + Cmd(kWont, kNaws) + Cmd(kWont, kTtype));
}

// The client's terminal type decides the profile of an auto line; a client that will not tell,
// or a name of the ANSI-BBS kind, leaves code page 437 as it is.
TEST(LineTelnetTest, AutoProfileFollowsTheTerminalType) {
  using platform::internal::TerminalProfile;
  struct Case {
    std::string answer;  // what the client says after our DO TTYPE
    TerminalProfile profile;
  };
  const std::string kSend = std::string{kIac, kSb, kTtype, kTtypeSend, kIac, kSe};
  auto is = [](const std::string& name) {
    return Cmd(kWill, kTtype) + std::string{kIac, kSb, kTtype, kTtypeIs} + name + std::string{kIac, kSe};
  };
  const Case cases[] = {
      {is("XTERM-256COLOR"), TerminalProfile::kOrdinary},
      {is("xterm"), TerminalProfile::kOrdinary},
      {is("vt100"), TerminalProfile::kOrdinary},
      {is("linux"), TerminalProfile::kOrdinary},
      {is("screen.xterm"), TerminalProfile::kOrdinary},
      {is("tmux-256color"), TerminalProfile::kOrdinary},
      {is("PuTTY"), TerminalProfile::kOrdinary},
      {is("ANSI"), TerminalProfile::kCp437},
      {is("ansi-bbs"), TerminalProfile::kCp437},
      {is("syncterm"), TerminalProfile::kCp437},
      {Cmd(kWont, kTtype), TerminalProfile::kCp437},
      {Cmd(kWill, kTtype) + Cmd(kWont, kTtype), TerminalProfile::kCp437},  // says it will, then will not
  };
  for (const Case& c : cases) {
    TelnetCodec codec(TerminalProfile::kAuto, "COM1");
    codec.Start();
    codec.wire().clear();
    EXPECT_TRUE(codec.Undecided());
    Feed(codec, c.answer.substr(0, 3));
    if (c.answer.size() > 3) {
      EXPECT_EQ(codec.wire(), kSend) << c.answer;
    }
    Feed(codec, c.answer.substr(3));
    EXPECT_FALSE(codec.Undecided()) << c.answer;
    EXPECT_EQ(codec.profile(), c.profile) << c.answer;
  }
  // No answer at all: the line settles on code page 437 when the wait is over.
  TelnetCodec silent(TerminalProfile::kAuto, "COM1");
  silent.Start();
  silent.NoTerminalType();
  EXPECT_EQ(silent.profile(), TerminalProfile::kCp437);
  // A line set to a profile keeps it whatever the client reports.
  TelnetCodec fixed(TerminalProfile::kCp437, "COM1");
  fixed.Start();
  Feed(fixed, is("xterm"));
  EXPECT_EQ(fixed.profile(), TerminalProfile::kCp437);
  EXPECT_EQ(fixed.terminal_type(), "xterm");
}

// Only a real IAC WONT TTYPE is a refusal: the same three bytes as data (an escaped FFh followed by
// FCh 18h) are the caller's keys, and the wait for the terminal type goes on.
TEST(LineTelnetTest, ARefusalIsACommandNotData) {
  using platform::internal::TerminalProfile;
  TelnetCodec codec(TerminalProfile::kAuto, "COM1");
  codec.Start();
  EXPECT_EQ(Feed(codec, std::string{'a', kIac, kIac, kWont, kTtype, 'z'}), std::string("a\xFF\xFC\x18z"));
  EXPECT_TRUE(codec.Undecided());
  // A command split across two reads still counts, and what follows it is data again.
  EXPECT_EQ(Feed(codec, std::string{kIac}), "");
  EXPECT_EQ(Feed(codec, std::string{kWont, kTtype, 'k'}), "k");
  EXPECT_FALSE(codec.Undecided());
  EXPECT_EQ(codec.profile(), TerminalProfile::kCp437);
}

// A terminal-type answer far longer than any name (20,000 bytes) is no key of the caller's,
// however the line's reads cut it; the start of the name still decides the profile.
TEST(LineTelnetTest, AnOversizedTerminalTypeStaysOutOfTheKeys) {
  using platform::internal::TerminalProfile;
  struct Case {
    std::string name;
    TerminalProfile profile;
  };
  const std::string filler(19995, 'x');
  const Case cases[] = {
      {"xterm" + filler, TerminalProfile::kOrdinary},
      {"ANSI" + filler + std::string{kIac, kIac} + "y", TerminalProfile::kCp437},  // an escaped FFh near the end
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{4096}, size_t{100000}}) {
      TelnetCodec codec(TerminalProfile::kAuto, "COM1");
      codec.Start();
      std::string keys = Feed(codec, Cmd(kWill, kTtype));
      const std::string answer = std::string{kIac, kSb, kTtype, kTtypeIs} + c.name + std::string{kIac, kSe} + "k" +
                                 Cmd(kDo, kSga) + "\r";
      for (size_t at = 0; at < answer.size(); at += chunk) keys += Feed(codec, answer.substr(at, chunk));
      EXPECT_TRUE(keys == "k\r") << keys.size() << " bytes reached the keys, read in chunks of " << chunk;
      EXPECT_FALSE(codec.Undecided());
      EXPECT_EQ(codec.profile(), c.profile);
      EXPECT_FALSE(codec.failed());
    }
  }
}

TEST(LineTelnetTest, StripsCommandsAndTurnsEnterIntoOneCr) {
  struct Case {
    std::string in;
    std::string out;
  };
  // In "\r\r\n" the first CR is an Enter of its own and only the LF behind the second is dropped,
  // which leaves two CRs; an LF with no CR before it passes as data. The case with a NUL gives its
  // length, 4, because the literal would otherwise be cut at the NUL. The window-size
  // subnegotiation vanishes up to its IAC SE, zero bytes included.
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {"a\r\nb", "a\rb"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\rb", "a\rb"},
      {"\r\r\n", "\r\r"},
      {"x\ny", "x\ny"},
      {std::string{'a', kIac, kIac, 'b'},
       "a\xFF"
       "b"},
      {std::string{'a', kIac, '\xF1', 'b'}, "ab"},  // NOP
      {"a" + Cmd(kDo, kSga) + "b", "ab"},
      {"a" + std::string{kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe} + "b", "ab"},
      {std::string{'\x1B', '[', 'A'}, "\x1B[A"},
  };
  for (const Case& c : cases) {
    // A new codec for each case, so that a CR remembered from one cannot swallow the first byte of
    // the next.
    TelnetCodec codec(false, "COM1");
    EXPECT_EQ(Feed(codec, c.in), c.out);
  }
}

TEST(LineTelnetTest, EnterSplitAcrossReads) {
  TelnetCodec codec(false, "COM1");
  // The CR is handed over at once rather than held back for its partner; the codec only remembers
  // to drop a NUL or LF if that comes first in the next read.
  EXPECT_EQ(Feed(codec, "a\r"), "a\r");
  EXPECT_EQ(Feed(codec, std::string("\0b", 2)), "b");
  EXPECT_EQ(Feed(codec, "\r"), "\r");
  EXPECT_EQ(Feed(codec, "\n"), "");
  // A lone IAC may begin a command or be half of a doubled one, so nothing comes out until the
  // next byte. The read below starts with the second IAC, which makes one data byte FFh, and z
  // follows as ordinary data.
  EXPECT_EQ(Feed(codec, std::string{kIac}), "");
  EXPECT_EQ(Feed(codec, std::string{kIac, 'z'}), "\xFFz");
}

TEST(LineTelnetTest, DoublesIacGoingOut) {
  TelnetCodec codec(false, "COM1");
  // Five bytes become six: FFh is doubled because the client would take a single one for the start
  // of a command, while CR and LF go out as they are.
  codec.Output(std::string{'a', kIac, 'b', '\r', '\n'});
  EXPECT_EQ(codec.wire(), (std::string{'a', kIac, kIac, 'b', '\r', '\n'}));
}

TEST(LineTelnetTest, Utf8Option) {
  TelnetCodec codec(true, "COM1");
  // The literal is split before the A because a hex escape runs on over every hex digit that
  // follows it.
  codec.Output(
      "\xC4\xFE"
      "A\x1B[0m");
  EXPECT_EQ(codec.wire(),
            "\xE2\x94\x80\xE2\x96\xA0"
            "A\x1B[0m");
  EXPECT_EQ(Feed(codec,
                 "\xC3\xA9"
                 "x"),
            "\x82"
            "x");  // é is 82h
  // Two bytes of a three-byte character give no output yet; the A0h of the next read completes it
  // to FEh.
  EXPECT_EQ(Feed(codec, "\xE2\x96"), "") << "a sequence split across reads";
  EXPECT_EQ(Feed(codec, "\xA0"), "\xFE");
  // One question mark stands for the whole three-byte character, not one for each byte.
  EXPECT_EQ(Feed(codec, "\xE4\xB8\xAD"), "?") << "no such glyph";
  EXPECT_EQ(Feed(codec, "\x80z"), "?z") << "a stray continuation byte";
}

TEST(LineTelnetTest, RawUtf8Helpers) {
  // Control codes pass unchanged here, 01h included, whereas the ordinary-terminal encoder tested
  // below turns 01h into its glyph.
  EXPECT_EQ(platform::internal::Cp437ToUtf8("\x01\x1B\xB0"), "\x01\x1B\xE2\x96\x91");
  platform::internal::Utf8Decoder d;
  std::string out;
  // The four bytes of the emoji have no code page 437 character and become a single question mark;
  // the plain byte behind them is not lost.
  const std::string in = "\xE2\x94\x80\xF0\x9F\x98\x80!";
  d.Input(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
  EXPECT_EQ(out, "\xC4?!");
}

// The ordinary-terminal profile's encoding: what an xterm-like terminal needs to show what the
// local screen shows for the same bytes.
TEST(LineTelnetTest, OrdinaryTerminalEvensOutWhatXtermDoesDifferently) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::string row80(80, 'A');
  const Case cases[] = {
      {"clear screen homes the cursor", "x\x1B[2J", "x\x1B[2J\x1B[H"},
      {"partial clears stay", "\x1B[0J\x1B[1J", "\x1B[0J\x1B[1J"},
      {"ESC[J without a count clears nothing, as on the local screen", "a\x1B[Jb", "ab"},
      {"every ESC[nK clears to the row's end, as on the local screen", "\x1B[2K\x1B[1K", "\x1B[K\x1B[K"},
      {"a count of 0 moves nothing", "\x1B[0C\x1B[0A" + std::string(79, 'A') + "ab", std::string(79, 'A') + "a\r\nb"},
      {"a bare cursor right moves one column", "\x1B[C" + std::string(78, 'A') + "ab",
       "\x1B[C" + std::string(78, 'A') + "a\r\nb"},
      {"a tab at column 75 moves to the next row", std::string(74, 'A') + "\tc", std::string(74, 'A') + "\r\nc"},
      {"a restore without a save stays", "\x1B[u\x1B[s\x1B[u\x1B[u", "\x1B[s\x1B[u"},
      {"backspace rubs out what it moves back onto", "ab\b\r\b", "ab\b \b\r\b"},
      {"a line feed on a background colour scrolls in black", "\x1B[1;33;44mx\n",
       "\x1B[1;33;44mx\x1B[0m\n\x1B[1;33;44m"},
      {"clears on a background colour are black", "\x1B[41m\x1B[K\x1B[0J\x0C",
       "\x1B[41m\x1B[0m\x1B[K\x1B[41m\x1B[0m\x1B[0J\x1B[41m\x1B[0m\x1B[2J\x1B[H\x1B[41m"},
      {"and in reverse", "\x1B[5;7m\x1B[2J", "\x1B[5;7m\x1B[0m\x1B[2J\x1B[H\x1B[5;7m"},
      {"on black, or after a reset, nothing is added", "\x1B[40m\n\x1B[44;0m\n\x1B[44m\x1B[m\x1B[K",
       "\x1B[40m\n\x1B[44;0m\n\x1B[44m\x1B[m\x1B[K"},
      {"private modes are shown as the local screen shows them", "\x1B[?33l\x1B[7h",
       "\xE2\x86\x90[?33l\xE2\x86\x90[7h"},
      {"column 80 moves on at once", row80 + "\r\n", row80 + "\r\n\r\n"},
      {"a cursor position counts", "\x1B[5;79Hab", "\x1B[5;79Hab\r\n"},
      {"cursor right counts", "\x1B[78Cab", "\x1B[78Cab\r\n"},
      {"tab stops of the local screen", "ab\tc", "ab\x1B[5Cc"},
      {"home and form feed", "\x0B\x0C", "\x1B[H\x1B[2J\x1B[H"},
      {"glyphs as UTF-8", "\xC9\x01", "\xE2\x95\x94\xE2\x98\xBA"},
      {"ESC without [ is shown",
       "\x1B"
       "c",
       "\xE2\x86\x90"
       "c"},
      {"an unknown sequence is shown", "\x1B[?25l", "\xE2\x86\x90[?25l"},
      {"colours pass", "\x1B[1;33;44mX", "\x1B[1;33;44mX"},
      {"a count of many digits stops at the edge", "\x1B[00008198552921648689608Cab",
       "\x1B[00008198552921648689608Ca\r\nb"},
  };
  for (const Case& c : cases) {
    platform::internal::OrdinaryTerminal terminal;
    EXPECT_EQ(terminal.Encode(c.in), c.out) << c.name;
    // The same far from the batch's end (the encoder looks 16 bytes and more ahead there), and
    // cut into two pieces anywhere.
    const std::string after = "\r\x1B[0m" + std::string(24, '-');
    for (size_t cut = 0; cut <= c.in.size(); ++cut) {
      platform::internal::OrdinaryTerminal two;
      std::string pieces = two.Encode(c.in.substr(0, cut));
      pieces += two.Encode(c.in.substr(cut) + after);
      EXPECT_EQ(pieces, c.out + after) << c.name << ", cut at " << cut;
    }
  }
  // Long runs of glyphs (one to three bytes in UTF-8) between colours, from several columns
  // and longer than the encoder gathers at once: the rows break after every 80th glyph, as
  // they do when the same bytes come one at a time.
  const std::string row_of_boxes = [] {
    std::string r;
    for (int i = 0; i < 80; ++i) r += "\xE2\x95\x94";
    return r + "\r\n";
  }();
  platform::internal::OrdinaryTerminal rows;
  EXPECT_EQ(rows.Encode(std::string(800, '\xC9')), [&] {
    std::string r;
    for (int i = 0; i < 10; ++i) r += row_of_boxes;
    return r;
  }()) << "rows of glyphs";
  for (const int column : {1, 2, 40, 79, 80}) {
    std::string text = "\x1B[" + std::to_string(column - 1) + "C";
    for (int piece = 0; piece < 40; ++piece) {
      text += std::string(static_cast<size_t>(7 + piece * 13 % 150),
                          static_cast<char>(piece % 3 == 0 ? 'a' : 0xB0 + piece % 40));
      text += piece % 2 == 0 ? "\x1B[1;33;44m" : "\x1B[0;37m";
      text += "\x01\xFE";
    }
    platform::internal::OrdinaryTerminal whole;
    platform::internal::OrdinaryTerminal by_byte;
    std::string one_at_a_time;
    for (const char b : text) one_at_a_time += by_byte.Encode(std::string(1, b));
    EXPECT_EQ(whole.Encode(text), one_at_a_time) << "from column " << column;
  }
  // A sequence split across two batches is carried out whole.
  platform::internal::OrdinaryTerminal split;
  std::string both = split.Encode("\x1B[");
  both += split.Encode("2J");
  EXPECT_EQ(both, "\x1B[2J\x1B[H");
  // Coming in: UTF-8 as code page 437, DEL as BS.
  std::string in;
  const std::string typed = "a\x7F\xE2\x95\x9D";
  platform::internal::OrdinaryTerminal keys;
  keys.Decode(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), in);
  EXPECT_EQ(in, "a\x08\xBC");
}

// The colours the caller's terminal holds, as the encoder follows them, show where the local
// screen's black has to be put back: a line feed after each sequence tells them (the colours
// reset around it and set again, or nothing when the background is black). The same bytes give
// the same result whole, one byte at a time and cut into two pieces anywhere, and far enough
// from the batch's end for the encoder's 16-byte look-ahead.
TEST(LineTelnetTest, OrdinaryTerminalFollowsTheColoursWhereverTheBytesAreCut) {
  struct Case {
    std::string colours;  // one or more colour sequences
    std::string again;    // what is set again after the line feed; "" for no reset around it
  };
  const Case cases[] = {
      {"\x1B[44m", "\x1B[44m"},
      {"\x1B[1;33;44m", "\x1B[1;33;44m"},
      {"\x1B[40m", ""},  // black is the local screen's own
      {"\x1B[7m", "\x1B[7m"},
      {"\x1B[5;7;32m", "\x1B[5;7;32m"},
      {"\x1B[0;1;36;42m", "\x1B[1;36;42m"},
      {"\x1B[44;m", ""},  // an empty field after the last one resets
      {"\x1B[;44m", "\x1B[44m"},
      {"\x1B[44;;1m", ""},  // an empty field in the middle resets; bold alone is on black
      {"\x1B[m", ""},
      {"\x1B[45m\x1B[m", ""},
      {"\x1B[37;44m\x1B[0;33m", ""},
      {"\x1B[1;5;7;31;42m\x1B[22;25;27m", "\x1B[31;42m"},
      {"\x1B[1;5;7;31;42m\x1B[22;25;27;39;49m", ""},
      {"\x1B[1;31;42m\x1B[39m", "\x1B[1;42m"},
      {"\x1B[4;1;34;43m", "\x1B[1;34;43m"},              // underline is not followed
      {"\x1B[1;44;10044;100;38;48m", "\x1B[1;44m"},      // nor are numbers outside the table
      {"\x1B[99999999999;41m", "\x1B[41m"},              // a run of digits does not overflow
      {"\x1B[0041;0001m", "\x1B[1;41m"},                 // leading zeros
      {"\x1B[0;0;0;0;0;0;0;1;37;41m", "\x1B[1;37;41m"},  // longer than 16 bytes
      {"\x1B[0;0;0;0;0;1;37;41m", "\x1B[1;37;41m"},      // 16 bytes after ESC "["
      {"\x1B[32;41m\x1B[1m\x1B[44m\x1B[0;46m\x1B[35m", "\x1B[35;46m"},
  };
  const std::string filler(24, '\xB1');
  const std::string filler_glyphs = platform::cp437::ToUtf8(filler);
  for (const Case& c : cases) {
    const std::string in = "a" + c.colours + "x\n" + filler + c.colours + "y\n\x1B[0m" + filler;
    const std::string feed = c.again.empty() ? "\n" : "\x1B[0m\n" + c.again;
    const std::string want = "a" + c.colours + "x" + feed + filler_glyphs + c.colours + "y" + feed + "\x1B[0m" +
                             filler_glyphs;
    platform::internal::OrdinaryTerminal whole;
    EXPECT_EQ(whole.Encode(in), want) << c.colours.substr(1);
    platform::internal::OrdinaryTerminal by_byte;
    std::string one_at_a_time;
    for (const char b : in) one_at_a_time += by_byte.Encode(std::string(1, b));
    EXPECT_EQ(one_at_a_time, want) << c.colours.substr(1) << ", a byte at a time";
    for (size_t cut = 1; cut < in.size(); ++cut) {
      platform::internal::OrdinaryTerminal two;
      std::string pieces = two.Encode(in.substr(0, cut));
      pieces += two.Encode(in.substr(cut));
      EXPECT_EQ(pieces, want) << c.colours.substr(1) << ", cut at " << cut;
    }
  }
}

// Every byte the local screen only shows goes to an ordinary terminal as its glyph in UTF-8,
// alone or in runs among colours, and nothing on the wire is an FFh (UTF-8 has none), so the
// telnet codec doubles nothing there; the code page 437 profile sends FFh doubled.
TEST(LineTelnetTest, OrdinaryTerminalSendsEveryShownByteAsItsGlyph) {
  std::string shown;
  for (int b = 0; b < 256; ++b) {
    if ((b >= 0x07 && b <= 0x0D) || b == 0x1B) continue;  // what the local screen carries out
    shown.push_back(static_cast<char>(b));
  }
  // In rows shorter than the screen, so that no row break comes between the glyphs.
  std::string in;
  std::string want;
  for (size_t at = 0; at < shown.size(); at += 30) {
    const std::string row = shown.substr(at, 30);
    in += row + "\x1B[1;37;40m" + row + "\r\x1B[0m";
    want += platform::cp437::ToUtf8(row) + "\x1B[1;37;40m" + platform::cp437::ToUtf8(row) + "\r\x1B[0m";
  }
  EXPECT_EQ(platform::cp437::GlyphUtf8(0xFF), "\xC2\xA0");
  platform::internal::OrdinaryTerminal terminal;
  EXPECT_EQ(terminal.Encode(in), want);
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{17}, size_t{64}}) {
    TelnetCodec utf8(true, "COM1");
    for (size_t at = 0; at < in.size(); at += piece) utf8.Output(in.substr(at, piece));
    EXPECT_EQ(utf8.wire(), want) << "in pieces of " << piece;
    EXPECT_EQ(utf8.wire().find('\xFF'), std::string::npos);
  }
  TelnetCodec cp437(false, "COM1");
  cp437.Output(std::string{'\xFF', 'a', '\xFF', '\xFF'} + shown);
  const std::string doubled = std::string{'\xFF', '\xFF', 'a', '\xFF', '\xFF', '\xFF', '\xFF'} +
                              shown.substr(0, shown.size() - 1) + std::string{'\xFF', '\xFF'};
  EXPECT_EQ(cp437.wire(), doubled);
}

}  // namespace
