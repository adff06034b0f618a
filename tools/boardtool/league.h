// The chat league from a board's user file, ranked by the door's own code, as text (the rows
// the caller reads, without colours), JSON (for scripts) or a self-contained HTML page.
#pragma once

#include <string>
#include <vector>

namespace boardtool {

enum class LeagueFormat { kText, kJson, kHtml };

// What the HTML page shows besides the league: the board's name, the day, and the colours of
// the door's report from the board's YAKRANK.INI.
struct LeagueLook {
  std::string board_name;  // code page 437, as CONFIG.n holds it; empty: none
  std::string date;        // YYYY-MM-DD
  std::string ini_text;    // YAKRANK.INI's bytes; empty: the door's default colours
};

// The league of the user file's bytes (whole 1000-byte records). False with a message when the
// file is not a whole number of records.
bool LeagueOf(const std::string& users_bytes, LeagueFormat format, const LeagueLook& look, std::string& out,
              std::string& error);

// The colour slots 1..9 of the report as the door reads them from YAKRANK.INI's text: each line
// that does not start with ';' fills the next slot with its first ten characters; a slot
// without a line keeps the door's default.
std::vector<std::string> ReportColourSlots(const std::string& ini_text);

// The look of the league of the board at path (its directory, or its user file users_path):
// the board's name from CONFIG.<node>, YAKRANK.INI from the board's directory (the door reads it
// from there), today on the door's clock. False with a message when a file there cannot be read.
bool BoardLook(const std::string& path, int node, const std::string& users_path, LeagueLook& look, std::string& error);

// A JSON string of UTF-8 text, quoted, with its quotes, backslashes and control bytes escaped.
std::string JsonString(const std::string& utf8);

}  // namespace boardtool
