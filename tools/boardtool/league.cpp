// The chat league from a board's user file, ranked by the door's own code.
#include "boardtool/league.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbs/records.h"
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
  // Bytes go out one at a time through Put, so text longer than the rest of a row carries on at
  // the start of the next one.
  void Write(const std::string& text) {
    for (char c : text) Put(c);
  }
  // A count of zero or less leaves the cursor alone, and a larger one stops at the last column:
  // from column 75, Right(10) ends at 79. Unlike Put, it doesn't wrap to the next row.
  void Right(int n) { x_ = n <= 0 ? x_ : (x_ + n > kColumns - 1 ? kColumns - 1 : x_ + n); }
  void Left(int n) { x_ = n <= 0 ? x_ : (x_ - n < 0 ? 0 : x_ - n); }
  void LineEnd() {
    x_ = 0;
    ++y_;
  }
  // Works on a copy of each row, so the screen itself stays as written. The last newlines are cut
  // down to one, which drops blank rows at the bottom.
  std::string Text() const {
    std::string text;
    for (std::string row : rows_) {
      // On an all-blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
      // erased.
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
    // The wrap comes as soon as the last column is filled, not at the next byte. A full-width rule
    // therefore already leaves the cursor at the start of a new row.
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
  // For 125 minutes, hours is 2 and rest is 5, which prints as "2h 05min"; 45 minutes has no hours
  // part and prints as "45min".
  const int32_t hours = minutes / 60;
  const int32_t rest = minutes - 60 * hours;
  if (hours > 0) {
    const std::string hours_text = Number(hours);
    // If the digits are wider than the column, the difference is negative and Right does nothing,
    // so the number simply starts at the cursor.
    screen.Right(report::kHourColumns - static_cast<int>(hours_text.size()));
    screen.Write(hours_text + "h ");
  } else {
    screen.Right(report::kNoHourColumns);
  }
  screen.Write((rest < 10 ? "0" : "") + Number(rest) + "min");
}

void TablePlace(Screen& screen, int place, const ChatPlace& entry) {
  screen.Write(Number(place) + " " + ShownName(entry.name));
  TimeColumn(screen, entry.minutes);
}

// Draws from RecordTable, TotalTable and GrandTotalMinutes, so the users must have been ranked
// before this runs.
std::string LeagueText() {
  Screen screen;
  const std::string rule(kColumns, '-');
  // No LineEnd follows, because 80 characters wrap by themselves; a LineEnd here would leave an
  // empty row.
  screen.Write(rule);
  screen.Write(std::string(report::kRecordHeadBefore) + report::kRecordTitle + report::kRecordHeadAfter +
               report::kTotalHeadBefore + report::kTotalTitle + report::kTotalHeadAfter);
  screen.Write(rule);
  for (int place = 1; place <= kLeaguePlaces; ++place) {
    if (place < kLeaguePlaces) screen.Write(" ");
    TablePlace(screen, place, RecordTable.places[place]);
    if (place < kLeaguePlaces) screen.Write(" ");
    screen.Write(" ");
    TablePlace(screen, place, TotalTable.places[place]);
    screen.LineEnd();
  }
  screen.Write(rule);
  screen.Write(std::string(report::kBanner) + report::kTotalLabel);
  // Steps back over the end of the label just written, so that the grand total overwrites those
  // columns.
  screen.Left(report::kTimeColumnBack);
  TimeColumn(screen, GrandTotalMinutes);
  screen.Write(" ");
  screen.Write(rule);
  // Adds no row to the text, since rows are only created when a byte is put.
  screen.LineEnd();
  return screen.Text();
}

// A place's name without the padding the table gives it.
std::string PlainName(const ChatPlace& entry) {
  std::string name = platform::cp437::ToUtf8(ShownName(entry.name));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The same hours and minutes split as TimeColumn, but without column padding, for JSON and HTML: 0
// gives "00min", 60 gives "1h 00min".
std::string TimeText(int32_t minutes) {
  const int32_t hours = minutes / 60;
  const int32_t rest = minutes - 60 * hours;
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
    // Places without minutes are left out, while the others keep their own place number.
    if (entry.minutes <= 0) continue;
    out += first ? "\n" : ",\n";
    first = false;
    out += "    {\"place\": " + Number(place) + ", \"name\": " + JsonString(PlainName(entry)) +
           ", \"minutes\": " + Number(entry.minutes) + ", \"time\": " + JsonString(TimeText(entry.minutes)) + "}";
  }
  // If no place was printed, first is still true and the result is a plain "[]".
  return out + (first ? "]" : "\n  ]");
}

std::string LeagueJson() {
  return "{\n  \"chat_record\": " + JsonTable(RecordTable) + ",\n  \"chat_total\": " + JsonTable(TotalTable) +
         ",\n  \"grand_total_minutes\": " + Number(GrandTotalMinutes) +
         ",\n  \"grand_total\": " + JsonString(TimeText(GrandTotalMinutes)) + "\n}\n";
}

// Works byte by byte: the escaped characters are all ASCII, so the bytes of a multi-byte UTF-8
// character pass through unchanged. Both quote marks are escaped too, so the result also fits
// inside an attribute value.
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

// The title goes in as it stands and must already be valid HTML; names go through Html.
std::string HtmlTable(const char* title, const ChatTable& table) {
  std::string out = "<table>\n<caption>" + std::string(title) +
                    "</caption>\n<tr><th>#</th><th>hANDLE</th><th>tIME</th></tr>\n";
  for (int place = 1; place <= kLeaguePlaces; ++place) {
    const ChatPlace& entry = table.places[place];
    if (entry.minutes <= 0) continue;
    out += "<tr><td class=\"rank\">" + Number(place) + "</td><td class=\"name\">" + Html(PlainName(entry)) +
           "</td><td class=\"time\">" + TimeText(entry.minutes) + "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string LeagueHtml() {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>The board's chat league</title>\n<style>\n"
         "body { background: #000; color: #aaa; font-family: monospace; }\n"
         "h1 { color: #f5f; font-size: 1.2em; }\n"
         ".tables { display: flex; gap: 3em; flex-wrap: wrap; }\n"
         "caption { color: #f5f; text-align: left; padding-bottom: .3em; }\n"
         "th { color: #a0a; text-align: left; padding-right: 1.5em; }\n"
         "td { padding-right: 1.5em; }\n"
         ".rank { color: #a50; } .name { color: #aaa; } .time { color: #a0a; text-align: right; }\n"
         "p.total { color: #a50; }\n"
         "</style>\n</head>\n<body>\n<h1>yAKRANK .:[tHE bOARD'S cHAT lEAGUE]:.</h1>\n<div class=\"tables\">\n" +
         HtmlTable(report::kRecordTitle, RecordTable) + HtmlTable(report::kTotalTitle, TotalTable) +
         "</div>\n<p class=\"total\">gRAND tOTAL: " + TimeText(GrandTotalMinutes) + "</p>\n</body>\n</html>\n";
}

}  // namespace

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, UTF-8 bytes from 80h up would be negative and pass the test for
    // control bytes below; the cast prevents that.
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

// On failure only error is set and out keeps its value; on success error is left untouched. An
// empty user file passes the length check and gives a league with no users ranked.
bool LeagueOf(const std::string& users_bytes, LeagueFormat format, std::string& out, std::string& error) {
  if (users_bytes.size() % sizeof(UserRecord) != 0) {
    error = "the user file holds " + std::to_string(users_bytes.size()) + " bytes, not whole records of " +
            std::to_string(sizeof(UserRecord));
    return false;
  }
  // The ranking lives in tables shared by all calls, so they are cleared before the first user;
  // otherwise the users of an earlier call would still count.
  ResetRanking();
  for (size_t at = 0; at < users_bytes.size(); at += sizeof(UserRecord)) {
    UserRecord user;
    // Copying the bytes into a real record avoids reading the string's buffer through a UserRecord
    // pointer, for which it may not be aligned.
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
      out = LeagueHtml();
      break;
  }
  return true;
}

}  // namespace boardtool
