// The chat league from a board's user file, ranked by the door's own code.
#include "boardtool/league.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "bbs/records.h"
#include "boardtool/board_files.h"
#include "boardtool/new_board.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "report/ranking.h"
#include "report/report.h"

namespace boardtool {

namespace {

using report::kColumns;

// A name as the report shows it: control bytes would act on the caller's terminal, so the door
// shows each as "?".
std::string ShownName(const PString& name) { return platform::Showable(name).Str(); }

// The caller's screen as the report leaves it: 80 columns, code page 437 bytes; a character in
// column 80 takes the cursor to the next row, and the report's cursor moves skip columns
// without writing them.
class Screen {
 public:
  // Bytes are stored as they come and none acts as a control code, so names must pass through
  // ShownName first and rows must end through LineEnd.
  void Write(const std::string& text) {
    for (char c : text) Put(c);
  }
  // Clamps at the last column instead of wrapping: from column index 70, Right(20) stops at 79.
  // Zero or a negative count moves nothing, which covers an hour count with more digits than its
  // columns in TimeColumn.
  void Right(int n) { x_ = n <= 0 ? x_ : (x_ + n > kColumns - 1 ? kColumns - 1 : x_ + n); }
  void Left(int n) { x_ = n <= 0 ? x_ : (x_ - n < 0 ? 0 : x_ - n); }
  void LineEnd() {
    x_ = 0;
    ++y_;
  }
  std::string Text() const {
    std::string text;
    // Works on a copy, so the stored row keeps its full width. In a row of spaces alone the search
    // gives npos, npos + 1 wraps to 0, and the whole row is erased.
    for (std::string row : rows_) {
      row.erase(row.find_last_not_of(' ') + 1);
      text += platform::cp437::ToUtf8(row) + "\n";
    }
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
    return text;
  }

 private:
  void Put(char c) {
    while (static_cast<int>(rows_.size()) <= y_) rows_.emplace_back(kColumns, ' ');
    rows_[static_cast<size_t>(y_)][static_cast<size_t>(x_)] = c;
    // The wrap comes right after the last column, not with the next character: a rule of kColumns
    // dashes leaves the cursor at the start of the next row. It also keeps x_ a valid index for
    // the next Put.
    if (++x_ == kColumns) LineEnd();
  }
  std::vector<std::string> rows_;
  int x_ = 0;
  int y_ = 0;
};

std::string Number(long value) { return std::to_string(value); }

// Hours right-aligned in four columns and "h ", skipped columns moved over; then the minutes in
// two digits and "min".
void TimeColumn(Screen& screen, int32_t minutes) {
  // 125 minutes give 2 hours and 5 left over: the cursor skips the columns a one-digit hour leaves
  // free, then "2h " and "05min" are written.
  const int32_t hours = minutes / 60;
  const int32_t rest = minutes - 60 * hours;
  if (hours > 0) {
    const std::string hours_text = Number(hours);
    screen.Right(report::kHourColumns - static_cast<int>(hours_text.size()));
    screen.Write(hours_text + "h ");
  } else {
    screen.Right(report::kNoHourColumns);
  }
  screen.Write((rest < 10 ? "0" : "") + Number(rest) + "min");
}

// Keeps the spaces that pad the name, where PlainName cuts them, because TimeColumn counts its
// moves from the name's end.
void TablePlace(Screen& screen, int place, const ChatPlace& entry) {
  screen.Write(Number(place) + " " + ShownName(entry.name));
  TimeColumn(screen, entry.minutes);
}

// Replays the report's cursor moves on a Screen. The figures come from the global tables and
// GrandTotalMinutes, so the ranking must be done before the call; LeagueOf keeps that order.
std::string LeagueText() {
  Screen screen;
  const std::string rule(kColumns, '-');
  screen.Write(rule);
  // No LineEnd follows the heads: the next rule starts where they leave the cursor, so a change in
  // their joint length moves it.
  screen.Write(std::string(report::kRecordHeadBefore) + report::kRecordTitle + report::kRecordHeadAfter +
               report::kTotalHeadBefore + report::kTotalTitle + report::kTotalHeadAfter);
  screen.Write(rule);
  for (int place = 1; place <= kLeaguePlaces; ++place) {
    if (place < kLeaguePlaces) screen.Write(" ");
    TablePlace(screen, place, RecordTable.places[place]);
    // This is the right-hand table's padding before its place number, left out in the last row as
    // on the left. The space after it parts the two tables in each row.
    if (place < kLeaguePlaces) screen.Write(" ");
    screen.Write(" ");
    TablePlace(screen, place, TotalTable.places[place]);
    // The row has to end before the last column. A character there would already have wrapped the
    // cursor, and this call would then leave an empty row.
    screen.LineEnd();
  }
  screen.Write(rule);
  screen.Write(std::string(report::kBanner) + report::kTotalLabel);
  // Steps back into the label just written, so the time overwrites its end; columns that
  // TimeColumn only skips keep the label's characters.
  screen.Left(report::kTimeColumnBack);
  TimeColumn(screen, GrandTotalMinutes);
  screen.Write(" ");
  screen.Write(rule);
  screen.LineEnd();
  return screen.Text();
}

// A place's name without the padding the table gives it.
std::string PlainName(const ChatPlace& entry) {
  std::string name = platform::cp437::ToUtf8(ShownName(entry.name));
  // Trimming after the conversion works because no byte of a multi-byte UTF-8 character equals a
  // space. A blank name becomes empty.
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

std::string TimeText(int32_t minutes) {
  const int32_t hours = minutes / 60;
  const int32_t rest = minutes - 60 * hours;
  // The longest text for a non-negative int32_t, "35791394h 07min", takes 15 characters and the
  // closing zero.
  char buf[32];
  if (hours > 0)
    std::snprintf(buf, sizeof buf, "%dh %02dmin", hours, rest);
  else
    std::snprintf(buf, sizeof buf, "%02dmin", rest);
  return buf;
}

std::string JsonTable(const ChatTable& table) {
  std::string out = "[";
  bool first = true;
  for (int place = 1; place <= kLeaguePlaces; ++place) {
    const ChatPlace& entry = table.places[place];
    // Places without minutes are left out, but the others keep their number in the table. With no
    // entry at all, first stays true and the result is "[]".
    if (entry.minutes <= 0) continue;
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\"place\": " + Number(place) + ", \"name\": " + JsonString(PlainName(entry)) +
           ", \"minutes\": " + Number(entry.minutes) + ", \"time\": " + JsonString(TimeText(entry.minutes)) + "}";
  }
  return out + (first ? "]" : "\n  ]");
}

std::string LeagueJson() {
  return "{\n  \"chat_record\": " + JsonTable(RecordTable) + ",\n  \"chat_total\": " + JsonTable(TotalTable) +
         ",\n  \"grand_total_minutes\": " + Number(GrandTotalMinutes) +
         ",\n  \"grand_total\": " + JsonString(TimeText(GrandTotalMinutes)) + "\n}\n";
}

// Escapes in one pass over the input, so the "&" of an entity just written is not escaped again.
// Bytes of multi-byte characters match no case and pass unchanged.
std::string Html(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The door's default colour of each report slot (1..9), as its report uses them.
const char* const kDefaultSlots[] = {"", "@X01", "@X16", "@X13", "@X06", "@X07", "@X05", "@X01", "@X13", "@X06"};
// The values index the slots that ReportColourSlots returns, so their order must match
// kDefaultSlots. They start at 1 because entry 0 there is only a filler.
enum Slot {
  kSlotHeadRule = 1,
  kSlotFrame,
  kSlotTitle,
  kSlotRank,
  kSlotName,
  kSlotTime,
  kSlotFootRule,
  kSlotBanner,
  kSlotTotal
};

// The sixteen colours of the PC's text mode.
const char* const kPalette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                  "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                  "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};
constexpr int kDefaultAttribute = 0x07;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text attribute a slot leaves in force: its last @Xbf code (background, foreground), else
// the one before it.
int SlotAttribute(const std::string& slot, int before) {
  int attribute = before;
  // A code needs four characters, so a cut-off "@X1" at the end is ignored. The search goes on
  // after a match, and the last valid code wins: "@X07@X1F" gives 1 * 16 + 15 = 31.
  for (size_t at = 0; at + 3 < slot.size(); ++at) {
    if (slot[at] != '@' || (slot[at + 1] != 'X' && slot[at + 1] != 'x')) continue;
    const int high = HexValue(slot[at + 2]);
    const int low = HexValue(slot[at + 3]);
    if (high >= 0 && low >= 0) attribute = high * 16 + low;
  }
  return attribute;
}

// A CSS rule that colours a class as the slot colours its part of the report (a blinking
// background shows as its colour without the blink).
std::string SlotStyle(const char* selector, const std::string& slot) {
  // Starts from the default, not from the slot before, so a slot without a code shows grey on
  // black. For 0x9E the low four bits give text colour 14, and masking 9 with 7 gives background
  // 1.
  const int attribute = SlotAttribute(slot, kDefaultAttribute);
  return std::string(selector) + " { color: " + kPalette[attribute & 0x0F] +
         "; background: " + kPalette[(attribute >> 4) & 0x07] + "; }\n";
}

// The title goes in unescaped and so must be fixed text without markup characters; the names,
// which come from the user file, pass through Html.
std::string HtmlTable(const char* title, const ChatTable& table) {
  std::string out = "<table>\n<caption><span class=\"frame\">.:[</span><span class=\"title\">" + std::string(title) +
                    "</span><span class=\"frame\">]:.</span></caption>\n"
                    "<tr><th>#</th><th>hANDLE</th><th>tIME</th></tr>\n";
  for (int place = 1; place <= kLeaguePlaces; ++place) {
    const ChatPlace& entry = table.places[place];
    if (entry.minutes <= 0) continue;
    out += "<tr><td class=\"rank\">" + Number(place) + "</td><td class=\"name\">" + Html(PlainName(entry)) +
           "</td><td class=\"time\">" + TimeText(entry.minutes) + "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string LeagueHtml(const LeagueLook& look) {
  const std::vector<std::string> slots = ReportColourSlots(look.ini_text);
  std::string board = platform::cp437::ToUtf8(platform::Showable(PString(look.board_name)).Str());
  board.erase(board.find_last_not_of(' ') + 1);
  const std::string rule(report::kColumns, '-');
  // The board's name is escaped here once, since the heading goes into both the title element and
  // the h1 as it stands.
  const std::string heading = board.empty() ? "The board's chat league" : Html(board) + ": the chat league";
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + heading +
         (look.date.empty() ? "" : ", " + look.date) +
         "</title>\n<style>\n"
         "body { background: #000000; color: #aaaaaa; font-family: monospace; }\n"
         "h1 { font-size: 1.2em; }\n"
         ".tables { display: flex; gap: 3em; flex-wrap: wrap; padding: .5em 0; }\n"
         ".rule { white-space: pre; overflow: hidden; width: 80ch; }\n"
         "caption { text-align: left; padding-bottom: .3em; }\n"
         "th { text-align: left; padding-right: 1.5em; }\n"
         "td { padding-right: 1.5em; } .time { text-align: right; }\n" +
         SlotStyle(".headrule", slots[kSlotHeadRule]) + SlotStyle("th, .frame", slots[kSlotFrame]) +
         SlotStyle(".title", slots[kSlotTitle]) + SlotStyle(".rank", slots[kSlotRank]) +
         SlotStyle(".name", slots[kSlotName]) + SlotStyle(".time", slots[kSlotTime]) +
         SlotStyle(".footrule", slots[kSlotFootRule]) + SlotStyle(".banner", slots[kSlotBanner]) +
         SlotStyle(".total", slots[kSlotTotal]) + "</style>\n</head>\n<body>\n<h1>" + heading + "</h1>\n" +
         (look.date.empty() ? "" : "<p class=\"date\">As of " + look.date + "</p>\n") +
         "<div class=\"rule headrule\">" + rule + "</div>\n<div class=\"tables\">\n" +
         HtmlTable(report::kRecordTitle, RecordTable) + HtmlTable(report::kTotalTitle, TotalTable) +
         "</div>\n<div class=\"rule footrule\">" + rule +
         "</div>\n<p><span class=\"banner\">yAKRANK .:[tHE bOARD'S cHAT lEAGUE]:.</span> "
         "<span class=\"total\">gRAND tOTAL: " +
         TimeText(GrandTotalMinutes) + "</span></p>\n<div class=\"rule footrule\">" + rule +
         "</div>\n</body>\n</html>\n";
}

}  // namespace

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where plain char is signed, the bytes of a UTF-8 letter are negative and would pass the test
    // for control bytes; the unsigned copy prevents that.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<std::string> ReportColourSlots(const std::string& ini_text) {
  std::vector<std::string> slots(std::begin(kDefaultSlots), std::end(kDefaultSlots));
  size_t slot = 1;
  for (size_t at = 0; at < ini_text.size() && slot < slots.size();) {
    size_t end = ini_text.find('\n', at);
    if (end == std::string::npos) end = ini_text.size();
    std::string line = ini_text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == ';') continue;
    // An empty line counts and leaves its slot empty, which is not the same as keeping the
    // default. The lines "; note", "@X1F" and "" set slot 1 to "@X1F" and slot 2 to nothing, while
    // slots 3 to 9 keep their defaults.
    slots[slot++] = line.substr(0, 10);
  }
  return slots;
}

bool BoardLook(const std::string& path, int node, const std::string& users_path, LeagueLook& look, std::string& error) {
  struct stat st;
  const bool is_dir = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // "bbs/users.dat" gives "bbs/". Without a slash, npos + 1 is 0, the directory comes out empty,
  // and the next line makes it the current one.
  std::string dir = is_dir ? path : users_path.substr(0, users_path.find_last_of('/') + 1);
  if (dir.empty()) dir = ".";
  look.date = ClockDate();
  // Given a user file instead of a directory, no CONFIG is looked for and the board's name stays
  // empty; LeagueHtml then uses its general heading.
  const std::string config_path = is_dir ? FindConfig(dir, node) : "";
  if (!config_path.empty()) {
    BbsConfig config;
    if (!ReadRecord(config_path, config, error)) return false;
    look.board_name = config.BoardName.Get().Str();
  }
  const std::string ini = FindNoCase(dir, "YAKRANK.INI");
  // A board without the file is no failure: ini_text stays empty and the default colours apply.
  // Only a file that is there but cannot be read fails.
  return ini.empty() || boardfiles::ReadHostFile(ini, look.ini_text, error);
}

bool LeagueOf(const std::string& users_bytes, LeagueFormat format, const LeagueLook& look, std::string& out,
              std::string& error) {
  // An empty file passes this test, as 0 leaves no remainder, and gives a league without entries.
  if (users_bytes.size() % sizeof(UserRecord) != 0) {
    error = "the user file holds " + std::to_string(users_bytes.size()) + " bytes, not whole records of " +
            std::to_string(sizeof(UserRecord));
    return false;
  }
  // The ranking lives in global tables, so it starts afresh here; otherwise a second call would
  // rank on top of the first call's users.
  ResetRanking();
  for (size_t at = 0; at < users_bytes.size(); at += sizeof(UserRecord)) {
    UserRecord user;
    // Copied out because the string's bytes need not be aligned for a UserRecord.
    std::memcpy(&user, users_bytes.data() + at, sizeof user);
    RankUser(user);
  }
  switch (format) {
    case LeagueFormat::kText:
      out = LeagueText();
      break;
    case LeagueFormat::kJson:
      out = LeagueJson();
      break;
    case LeagueFormat::kHtml:
      out = LeagueHtml(look);
      break;
  }
  return true;
}

}  // namespace boardtool
