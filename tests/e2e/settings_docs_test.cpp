// The machine settings and boardtool's commands are declared once in the code; the help, the man
// pages, the guide and the README must each name every one of them, and the code may read no
// setting that the list lacks.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/machine_settings.h"
#include "support/host_text.h"
#include "support/test_machine.h"

namespace {

const std::string kSource = SOURCE_DIR;

// The text from the first line that starts with `from` up to the next line that starts with
// `to` (or the end).
std::string Section(const std::string& text, const std::string& from, const std::string& to) {
  size_t start = text.find("\n" + from);
  if (start == std::string::npos) return "";
  size_t end = text.find("\n" + to, start + from.size() + 1);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A man page's text without its font changes and with its escaped characters as they print.
std::string ManText(std::string page) {
  page = std::regex_replace(page, std::regex(R"(\\f[BIRP])"), "");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  page = std::regex_replace(page, std::regex(R"(\\e)"), "\\");
  return page;
}

// A place where the settings are documented, and how a name is written there.
struct Place {
  std::string what;
  std::string text;
  bool in_backticks;  // Markdown: `NAME`
};

std::vector<Place> SettingPlaces() {
  const std::string help = yaktest::RunBinary(YAK_BINARY, {"--help"}, {}).stdout_text;
  return {
      {"yakrank --help", help, false},
      {"yakrank(1) ENVIRONMENT",
       Section(ManText(yaktest::ReadHostText(kSource + "/docs/yakrank.1")), ".SH ENVIRONMENT", ".SH"), false},
      {"the guide's Machine settings",
       Section(yaktest::ReadHostText(kSource + "/docs/sysop-guide.md"), "## Machine settings", "## "), true},
      {"README's Machine settings",
       Section(yaktest::ReadHostText(kSource + "/README.md"), "## Machine settings", "## "), true},
  };
}

// How a setting is written: a variable by its name, a line kind with the colon before its
// argument, an option with the comma before it.
std::string Written(const std::string& name, const std::string& values, char lead, char sep, bool in_backticks) {
  std::string written = std::string(lead ? 1 : 0, lead) + name + (values.empty() ? "" : std::string(1, sep));
  return in_backticks ? "`" + written : written;
}

TEST(SettingsDocs, EveryPlaceNamesEverySettingKindAndOption) {
  for (const Place& place : SettingPlaces()) {
    ASSERT_FALSE(place.text.empty()) << place.what << " is missing";
    for (const platform::SettingHelp& s : platform::MachineSettingsHelp())
      EXPECT_NE(place.text.find(Written(s.name, "", 0, 0, place.in_backticks)), std::string::npos)
          << place.what << " does not name " << s.name;
    for (const platform::SettingHelp& s : platform::LineKindsHelp()) {
      // The help lists the kinds apart from the options; elsewhere they stand in the table.
      const std::string written = Written(s.name, s.values, 0, ':', place.in_backticks);
      EXPECT_NE(place.text.find(written), std::string::npos) << place.what << " does not name the line kind " << s.name;
    }
    for (const platform::SettingHelp& s : platform::LineOptionsHelp()) {
      const bool help = place.what == "yakrank --help";
      const std::string written = help ? std::string("  ") + s.name + (*s.values ? "=" : " ")
                                       : Written(s.name, s.values, ',', '=', false);
      EXPECT_NE(place.text.find(written), std::string::npos) << place.what << " does not name the option ," << s.name;
    }
  }
}

TEST(SettingsDocs, DocumentedVariablesAreTheListsOwn) {
  std::set<std::string> known;
  for (const platform::SettingHelp& s : platform::MachineSettingsHelp()) known.insert(s.name);
  const std::regex variable("DOOR_([A-Z]+)([0-9]?)");
  for (const Place& place : SettingPlaces()) {
    for (std::sregex_iterator it(place.text.begin(), place.text.end(), variable), end; it != end; ++it) {
      std::string name = "DOOR_" + (*it)[1].str();
      if (name == "DOOR_COM") name = "DOOR_COM1";  // DOOR_COMn, DOOR_COM1 ... DOOR_COM8
      EXPECT_TRUE(known.count(name)) << place.what << " names " << it->str() << ", which the list lacks";
    }
  }
}

// Every DOOR_* the door or boardtool reads, every line kind and option the parser takes, is in
// the list: a new setting cannot be added without its help line.
TEST(SettingsDocs, TheCodeReadsOnlyListedSettings) {
  std::set<std::string> variables, kinds, options;
  for (const platform::SettingHelp& s : platform::MachineSettingsHelp()) variables.insert(s.name);
  for (const platform::SettingHelp& s : platform::LineKindsHelp()) kinds.insert(s.name);
  for (const platform::SettingHelp& s : platform::LineOptionsHelp()) options.insert(s.name);

  const std::string files =
      yaktest::ShellOutput("cd '" + kSource + "' && git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h'");
  ASSERT_FALSE(files.empty());
  const std::regex literal("\"(DOOR_[A-Z]+)");
  for (const std::string& file : yaktest::Lines(files)) {
    if (file.find("machine_settings_help") != std::string::npos) continue;
    const std::string text = yaktest::ReadHostText(kSource + "/" + file);
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
      std::string name = (*it)[1].str();
      if (name == "DOOR_COM") name = "DOOR_COM1";
      EXPECT_TRUE(variables.count(name)) << file << " reads " << name << ", which the settings list lacks";
    }
  }

  const std::string parser = yaktest::ReadHostText(kSource + "/src/platform/machine/machine_settings.cpp");
  ASSERT_FALSE(parser.empty());
  const std::regex kind_test(R"(kind == \"([a-z0-9-]+)\")");
  for (std::sregex_iterator it(parser.begin(), parser.end(), kind_test), end; it != end; ++it)
    EXPECT_TRUE(kinds.count((*it)[1].str()))
        << "the parser takes the line kind " << (*it)[1] << ", which the list lacks";
  const std::regex option_test(R"(option(?: ==|\.rfind\() *\"([a-z0-9]+)=?\")");
  for (std::sregex_iterator it(parser.begin(), parser.end(), option_test), end; it != end; ++it)
    EXPECT_TRUE(options.count((*it)[1].str()))
        << "the parser takes the option " << (*it)[1] << ", which the list lacks";
}

// What the list says each kind and option takes, the parser takes.
TEST(SettingsDocs, TheParserTakesEveryListedForm) {
  std::map<std::string, std::string> sample = {
      {"HOST:PORT", "127.0.0.1:2323"},   {"N", "3"}, {"DEVICE", "/dev/ttyS0"}, {"BPS", "38400"}, {"HEX", "2A0"},
      {"URL", "https://bbs.example.org"}};
  std::vector<std::string> kinds;
  for (const platform::SettingHelp& kind : platform::LineKindsHelp()) {
    std::string value = kind.name;
    if (*kind.values) value += ":" + sample[kind.values];
    platform::LineSetting line;
    std::string error;
    EXPECT_TRUE(platform::ParseLineSetting("DOOR_COM1", value, line, error)) << value << ": " << error;
    kinds.push_back(value);
  }
  // Some options belong to some kinds only (,3wire to a serial device): each is taken by one.
  for (const platform::SettingHelp& option : platform::LineOptionsHelp()) {
    const std::string suffix = std::string(",") + option.name + (*option.values ? "=" + sample[option.values] : "");
    int taken = 0;
    for (const std::string& kind : kinds) {
      platform::LineSetting line;
      std::string error;
      taken += platform::ParseLineSetting("DOOR_COM1", kind + suffix, line, error) ? 1 : 0;
    }
    EXPECT_GT(taken, 0) << "no line kind takes " << suffix;
  }
}

// boardtool's commands: its own help lists them from its table; the man page, the guide and the
// tool's README name each of them.
TEST(SettingsDocs, EveryBoardtoolCommandIsDocumented) {
  const std::string help = yaktest::RunBinary(BOARDTOOL_BINARY, {"--help"}, {}).stdout_text;
  std::vector<std::string> commands;
  const std::regex usage(R"(\n  boardtool ([a-z]+) )");
  for (std::sregex_iterator it(help.begin(), help.end(), usage), end; it != end; ++it) commands.push_back((*it)[1]);
  ASSERT_GE(commands.size(), 5u) << help;
  const std::vector<Place> places = {
      {"boardtool(1)", ManText(yaktest::ReadHostText(kSource + "/docs/boardtool.1")), false},
      {"the guide's boardtool section",
       Section(yaktest::ReadHostText(kSource + "/docs/sysop-guide.md"), "## boardtool", "## "), false},
      {"tools/boardtool/README.md", yaktest::ReadHostText(kSource + "/tools/boardtool/README.md"), false},
  };
  for (const Place& place : places) {
    ASSERT_FALSE(place.text.empty()) << place.what << " is missing";
    for (const std::string& c : commands)
      EXPECT_NE(place.text.find("boardtool " + c), std::string::npos)
          << place.what << " does not describe boardtool " << c;
  }
  // The help's own words name every command, not only its usage lines.
  const std::string prose = help.substr(help.find("--version"));
  for (const std::string& c : commands)
    EXPECT_TRUE(std::regex_search(prose, std::regex("[(, ]" + c + "[,)]")))
        << "boardtool --help's summary leaves out " << c;
}

}  // namespace
