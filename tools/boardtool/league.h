// The chat league from a board's user file, ranked by the door's own code, as text (the rows
// the caller reads, without colours), JSON (for scripts) or a self-contained HTML page.
#pragma once

#include <string>

namespace boardtool {

enum class LeagueFormat { kText, kJson, kHtml };

// The league of the user file's bytes (whole 1000-byte records). False with a message when the
// file is not a whole number of records.
bool LeagueOf(const std::string& users_bytes, LeagueFormat format, std::string& out, std::string& error);

// A JSON string of UTF-8 text, quoted, with its quotes, backslashes and control bytes escaped.
std::string JsonString(const std::string& utf8);

}  // namespace boardtool
