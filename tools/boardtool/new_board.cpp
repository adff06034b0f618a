// A new board for the door in one command, and a fresh drop record for a test call.
#include "boardtool/new_board.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "bbs/door.h"
#include "boardtool/attach.h"
#include "boardtool/board_files.h"
#include "boardtool/demo_texts.h"
#include "platform/dos_paths.h"
#include "platform/machine_settings.h"
#include "text/text.h"

namespace boardtool {

namespace {

// The board's text files have CR LF line ends.
std::string CrLf(const std::string& text) {
  // Input has to use bare LF: a text that already holds CR LF would come out with CR CR LF. "a\nb"
  // grows from 3 to 4 characters.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The search goes on behind the text just put in, so a replacement may contain the searched text
// itself. ShellWord depends on this, since its replacement for a quote holds quotes; searching
// again from the same place would never end. The searched text must not be empty, because an empty
// one matches at every position.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// A word for a POSIX shell, in single quotes when it needs any.
std::string ShellWord(const std::string& word) {
  // An empty word fails this test on purpose: it has to come out as '' or the shell would drop the
  // argument.
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-=:,+") ==
          std::string::npos)
    return word;
  // Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  return "'" + Replace(word, "'", "'\\''") + "'";
}

// WriteNodeFiles puts the node's number in for @N@. The directories have to agree with those
// InitBoard makes (TEXT and LOGS), and they all lie on C:, the one drive that BoardHostPath maps
// when no other drive map applies, so a new board resolves without any setting.
const char kConfigText[] =
    "# CONFIG.@N@: node @N@ of the board. After an edit, write the binary file again:\n"
    "#   boardtool write CONFIG.@N@.txt CONFIG.@N@\n"
    "# Directories are DOS paths; drive C: is this board's directory (DOOR_DRIVES=C=...).\n"
    "# TextDir ends in a backslash: the conference list is named by joining it to CONFCFG.@N@.\n"
    "BoardName = My Yakrank Board\n"
    "SysopName = The Sysop\n"
    "BoardLocation = Somewhere\n"
    "TextDir = C:\\TEXT\\\n"
    "NodeDir = C:\\\n"
    "ConfInfoDir = C:\\TEXT\n"
    "LogDir = C:\\LOGS\n"
    "LanguageDirs[1] = C:\\TEXT\n"
    "\n"
    "# The caller's line: the door's own UART driver on COM1, wired with DOOR_COM1 (a telnet\n"
    "# caller, a socket the board passes, a serial device). BaudRate 0 makes a local node.\n"
    "CommDriver = UART\n"
    "ComPort = 1\n"
    "BaudRate = 38400\n"
    "Parity = 'N'\n"
    "DataBits = 8\n"
    "StopBits = 1\n"
    "\n"
    "# The sysop's status line: white on blue, the incoming-call line yellow.\n"
    "StatusForeground = 15\n"
    "StatusBackground = 1\n"
    "StatusAlertForeground = 14\n"
    "BlankerOn = 0\n"
    "BlankerSeconds = 300\n"
    "Lines25 = 1\n"
    "\n"
    "# Shift-F1, Shift-F2 and Ctrl-F1 type these to the caller (colour codes are shown as colours).\n"
    "SysopMacros[0] = @X0BHello from the sysop!\n"
    "SysopMacros[1] = @X0EPlease hold on a moment...\n"
    "SysopMacros[10] = @X0CThe board goes down for maintenance soon.\n"
    "ProtocolNames[1] = Zmodem\n";

// This text serves twice: init writes it for each node, and ReadCaller falls back on it when a
// node has neither a text source nor a drop record. WriteCall then sets TimeOn, TimeLeft and
// NodeNumber anew, so those three lines count only when the file is written as it stands.
const char kDoorText[] =
    "# VELDOOR.@N@: the caller that the board hands to the door on node @N@.\n"
    "# Before each test call, boardtool call writes VELDOOR.@N@ from this text with TimeOn =\n"
    "# now and the time left; boardtool write VELDOOR.@N@.txt VELDOOR.@N@ takes it as it stands.\n"
    "UserName = Test Caller\n"
    "Location = Somewhere\n"
    "RealName = Test Caller\n"
    "ConfAccess = A\n"
    "Conference = 1\n"
    "ScreenLines = 24\n"
    "SecurityLevel = 10\n"
    "Calls = 1\n"
    "TimeLeft = 3600\n"
    "Language = 1\n"
    "ShowInWho = 1\n"
    "TimeOn = @TIME@\n"
    "OnlineBaud = 38400\n"
    "BaudString = CONNECT 38400\n"
    "StatusLineShown = 1\n"
    "Emulation = ANS\n"
    "NodeNumber = @N@\n";

// No placeholder appears here because the file is shared by all nodes. ChatRecord never exceeds
// ChatTotal in a sample, and the two orders differ: Frank leads by total (18200), Dan by longest
// chat (3650). Test Caller is the UserName of kDoorText, so the two have to be changed together.
const char kUsersText[] =
    "# users.dat: one [user] per record, chat times in seconds. ChatRecord is the longest\n"
    "# single chat, ChatTotal all chats together; users without chats have 0 and are not in the\n"
    "# league. The sample users fill both tables; boardtool league prints the league.\n"
    "\n[user]\nUserName = The Sysop\nChatTotal = 0\nChatRecord = 0\n"
    "\n[user]\nUserName = Ann Example\nChatTotal = 5400\nChatRecord = 2700\n"
    "\n[user]\nUserName = Bob Example\nChatTotal = 1260\nChatRecord = 1200\n"
    "\n[user]\nUserName = Carol Example\nChatTotal = 9000\nChatRecord = 900\n"
    "\n[user]\nUserName = Dan Example\nChatTotal = 7300\nChatRecord = 3650\n"
    "\n[user]\nUserName = Eve Example\nChatTotal = 2450\nChatRecord = 610\n"
    "\n[user]\nUserName = Frank Example\nChatTotal = 18200\nChatRecord = 1800\n"
    "\n[user]\nUserName = Grace Example\nChatTotal = 660\nChatRecord = 655\n"
    "\n[user]\nUserName = Hal Example\nChatTotal = 3900\nChatRecord = 3100\n"
    "\n[user]\nUserName = Ivy Example\nChatTotal = 12600\nChatRecord = 420\n"
    "\n[user]\nUserName = Jack Example\nChatTotal = 1500\nChatRecord = 1480\n"
    "\n[user]\nUserName = Kim Example\nChatTotal = 4800\nChatRecord = 2400\n"
    "\n[user]\nUserName = Leo Example\nChatTotal = 300\nChatRecord = 250\n"
    "\n[user]\nUserName = Test Caller\nChatTotal = 0\nChatRecord = 0\n";

// The 1 in the file name is the language number, which kDoorText gives its caller as Language = 1.
// Entries are counted from 1, so Entry[200] is the last of the 200.
const char kStringsText[] =
    "# STRS1.@N@: the door's texts for language 1 on node @N@ (200 entries; empty ones are\n"
    "# empty texts). After an edit: boardtool write STRS1.@N@.txt STRS1.@N@\n"
    "Entries = 200\n"
    "# The colour codes of the sysop's (10) and the caller's (11) chat text.\n"
    "Entry[10] = @X0E\n"
    "Entry[11] = @X0B\n"
    "# The press-a-key prompt and the page prompt.\n"
    "Entry[71] = @X08(@X0FPress any key to continue@X08)\n"
    "Entry[72] = @X08(@X0FC@X08)ontinue, (@X0FS@X08)top, (@X0FN@X08)onstop?\n"
    "# The three-minute warning.\n"
    "Entry[200] = @X0CYou have three minutes left!\n";

// Only the 04:00 line is live; the other two events are switched off by their leading semicolon.
// There is no binary twin: WriteNodeFiles writes this text itself, with CR LF ends.
const char kEventsText[] =
    "; EVENTS.@N@: the node's daily events, one per line: hh:mm and keywords (RESET, LOGOFF,\n"
    "; TYPE file, BEEP n, RUNDOOR name, RUN name, CDPLAY n, CDSTOP, OFFHOOK, ONHOOK).\n"
    "; The door first reads this file at midnight (and after each event that runs).\n"
    "; A board reset at four in the morning, meant for when nobody is on line:\n"
    "04:00 RESET\n"
    "; A forced log-off for a nightly maintenance (the caller reads TEXT\\LOGOFF.PCB) would be:\n"
    ";23:30 LOGOFF\n"
    "; and the board's news shown to whoever is on line at six (TEXT\\NEWS.PCB):\n"
    ";18:00 TYPE NEWS\n";

// Every line starts with a semicolon, so no slot is filled and the defaults hold. Slots go by
// order, not by the numbers shown: removing the semicolon from the third line alone would fill
// slot 1, not slot 3. A blank line added for looks would use up a slot too.
const char kIniText[] =
    "; YAKRANK.INI: the colours of the chat league, read from the door's current directory.\n"
    "; Every line that does not start with ';' fills the next colour slot, in this order (empty\n"
    "; lines too). The defaults, as the door uses them when a slot has no line:\n"
    ";@X01   1 the two rules of the header\n"
    ";@X16   2 the header's frame text\n"
    ";@X13   3 the two table titles\n"
    ";@X06   4 place numbers\n"
    ";@X07   5 names\n"
    ";@X05   6 times\n"
    ";@X01   7 the two rules of the footer\n"
    ";@X13   8 the program banner\n"
    ";@X06   9 the grand-total label and value\n";

// The spacing carries meaning. CONFERENCE takes columns 1 to 10 and five blanks follow, which puts
// the 1 in column 16; three more blanks put the name at column 20. A two-digit number has to take
// one of the blanks before it, or the name moves.
const char kConfCfgText[] =
    "; CONFCFG.@N@: the board's conferences: number (columns 14-16), name (from column 20, _ for\n"
    "; spaces), directory.\n"
    "CONFERENCE     1   Main_Board           C:\\CONF\\MAIN\n";

// The screens of the text directory that are the board's own; the others are the demo board's
// (DemoTexts). The door expands the colour codes of a .PCB screen; it sends NOTIME as it stands,
// which is why that one is an .ANS and an .ASC screen.
struct TextScreen {
  // The name is joined to the TEXT directory as it stands, so it is a bare file name in the letter
  // case it gets on disk.
  const char* name;
  // Line ends are plain LF here; WriteSharedFiles adds the CR.
  const char* text;
};
const TextScreen kScreens[] = {
    {"NEWS.PCB",
     "@X0F  The news of @BOARDNAME@@X07\n\n  @X0B*@X07 The chat league is open: chat with the sysop "
     "and climb the tables.\n"},
    // The conference list of the caller's conference access A (ConfAccess), in ConfInfoDir.
    {"A.NFO", "CONFERENCE 1 Main_Board\n"},
};

// This goes to CONF/MAIN, the directory that kConfCfgText gives for conference 1; the two must
// stay in step.
const char kConfDataText[] =
    "; CONFDATA.@N@ of the main conference: its file directories.\n"
    "CONF_FILEPATH 1 C:\\FILES\n";

// A failed stat for any reason counts as not there, and stat follows links, so a link to nothing
// is not there either.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Makes each leading part of the path in turn, with the end of the string counting as a last
// separator. Starting at 1 skips the root slash: "/b/TEXT" makes "/b" at position 2 and "/b/TEXT"
// at position 7.
bool MakeDirs(const std::string& path, std::string& error) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    // EEXIST is the usual result for the upper parts, and for the board's directory on the second
    // and third call from InitBoard, so it must not end the loop.
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Works on the text alone: ".." and links stay as they are. The result goes into drive maps and
// into printed commands that start with cd, where a relative path would be taken from the wrong
// directory.
std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  // With a null buffer getcwd allocates one of the size it needs, which is why it is freed below.
  // On failure the pointer is null, which free accepts, and the base becomes ".".
  char* cwd = getcwd(nullptr, 0);
  std::string base = cwd ? cwd : ".";
  std::free(cwd);
  std::string rel = path;
  while (rel.rfind("./", 0) == 0) rel = rel.substr(2);
  // Tested after the leading "./" parts are gone, so "", ".", "./" and "./." all give the current
  // directory without a trailing "/.".
  if (rel == "." || rel.empty()) return base;
  return base + "/" + rel;
}

// Now on the door's clock as YYYY-MM-DDTHH:MM:SS: DOOR_CLOCK's start when a virtual clock is
// set, else the host's local time.
std::string ClockNow() {
  const char* clock = std::getenv("DOOR_CLOCK");
  std::string start, error;
  int rate = 1;
  // A missing, empty or unreadable setting falls through to the host's time without a message. The
  // rate is parsed but not applied, so under a virtual clock repeated calls return the same start
  // time.
  if (clock && *clock && platform::ParseClockSetting(clock, start, rate, error)) return start;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

bool ValidTime(const std::string& t) {
  // The length is tested first, which keeps the fixed positions below in range. It also makes
  // leading zeros compulsory: "9:05:00" has 7 characters and fails.
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return false;
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (t[i] < '0' || t[i] > '9') return false;
  // These positions are known to hold digits by now, so atoi cannot meet a sign or a blank.
  // 23:59:59 passes; 24:00:00 and a 60th second do not.
  return std::atoi(t.substr(0, 2).c_str()) < 24 && std::atoi(t.substr(3, 2).c_str()) < 60 &&
         std::atoi(t.substr(6, 2).c_str()) < 60;
}

}  // namespace

// A file in dir whose name matches, without regard to letter case; "" when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  // The exact spelling wins when a directory holds several that differ only in case. Without it,
  // the first match in readdir's order is taken, and that order is not defined.
  if (Exists(dir + "/" + name)) return dir + "/" + name;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened reads as one without the file. RefuseABoardThere needs this,
  // as the directory of a new board may not exist yet.
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      // The result carries the spelling on disk, not the one asked for. The name is copied here
      // because the entry is no longer valid after closedir.
      found = dir + "/" + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

namespace {

// A binary file and its readable source beside it.
bool WritePair(const std::string& path, boardfiles::FileKind kind, const std::string& text, std::string& error) {
  // The text is converted before anything is written, so a text that does not parse leaves neither
  // file behind.
  std::string bytes;
  if (!boardfiles::TextToBytes(kind, text, bytes, error)) {
    error = path + ".txt: " + error;
    return false;
  }
  // The source goes first; if that write fails, the binary file is not touched.
  return boardfiles::WriteHostFile(path + ".txt", text, error) && boardfiles::WriteHostFile(path, bytes, error);
}

}  // namespace

// ClockNow's form has the date at positions 0 to 9, the T at 10 and the time at 11 to 18.
// ClockTime relies on this: substr throws when the string is shorter than 11 characters.
std::string ClockDate() { return ClockNow().substr(0, 10); }
std::string ClockTime() { return ClockNow().substr(11, 8); }

// The whole name is compared, so node 1 matches neither CONFIG.10 nor CONFIG.1.txt. The number
// carries no leading zeros.
std::string FindConfig(const std::string& dir, int node) { return FindNoCase(dir, "CONFIG." + std::to_string(node)); }

// ResolveDosPath takes no map and works with the one set last, so each call here changes the drive
// map for whatever resolves a DOS path afterwards, on failure as well once the map is set.
bool BoardHostPath(const std::string& dir, const std::string& drives, const std::string& board_path,
                   std::string& host_path, std::string& error) {
  // The drive map given; else the door's own settings when they name this board (VELTOR
  // through DOOR_DRIVES is the directory); else drive C: is the board's directory, as init
  // makes it.
  std::map<char, std::string> map;
  // While this stays empty, no explicit map has been accepted; that selects both the C: fallback
  // and the wording of the error below.
  std::string setting = drives;
  if (!setting.empty()) {
    // A map given by the caller must parse or the call fails, whereas an unreadable DOOR_DRIVES is
    // passed over and the fallback is used.
    if (!platform::ParseDriveMap(setting, map, error)) return false;
  } else {
    const char* env = std::getenv("DOOR_DRIVES");
    const char* veltor = std::getenv("VELTOR");
    std::string board;
    if (env && *env && veltor && *veltor && platform::ParseDriveMap(env, map, error)) {
      // This map is on trial: it has to be set before VELTOR can be resolved, and the SetDriveMap
      // below replaces it if it belongs to another board.
      platform::SetDriveMap(map);
      std::string resolved;
      if (platform::ResolveDosPath(veltor, resolved) == 0) {
        while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
        struct stat a, b;
        // Device and inode numbers are compared rather than path texts, so a relative path or a
        // link still counts as the same directory.
        if (stat(resolved.c_str(), &a) == 0 && stat(dir.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
          setting = env;
      }
    }
  }
  // A trial that did not name this board may have left its drives in the map, so the map is
  // assigned whole, not added to.
  if (setting.empty()) map = {{'C', AbsolutePath(dir)}};
  platform::SetDriveMap(map);
  if (platform::ResolveDosPath(board_path, host_path) != 0) {
    error.clear();
    // With the fallback in use, a path on D: is reported as not on C:, with the hint to use
    // --drives; with an accepted map, the message quotes that map.
    error = "the path " + board_path + " is on a drive that " +
            (setting.empty() ? std::string("is not C: (the board's directory); say where it is with --drives")
                             : "the drive map (" + setting + ") does not name");
    return false;
  }
  return true;
}

bool FindUsersFile(const std::string& path, int node, const std::string& drives, std::string& users,
                   std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // Anything that is not a directory is taken as the user file itself, without a look at its
  // contents; node and drives then play no part.
  if (!S_ISDIR(st.st_mode)) {
    users = path;
    return true;
  }
  const std::string config_path = FindConfig(path, node);
  if (config_path.empty()) {
    users = FindNoCase(path, "users.dat");
    // The path may name a file that does not exist. Only the reader that opens it will find out,
    // and the same goes for the path made from NodeDir below.
    if (users.empty()) users = path + "/users.dat";
    return true;
  }
  BbsConfig config;
  if (!ReadRecord(config_path, config, error)) return false;
  if (!BoardHostPath(path, drives, config.NodeDir.Get().Str() + "\\users.dat", users, error)) {
    // BoardHostPath knows only the path, so the file and the field it came from are put in front.
    error = config_path + ": NodeDir: " + error;
    return false;
  }
  return true;
}

namespace {

// Nothing of a board that is there already is overwritten.
bool RefuseABoardThere(const std::string& dir, int nodes, std::string& error) {
  // Only the nodes asked for are looked up: with two nodes wanted, a lone CONFIG.3 passes this
  // loop. A complete board made by init is still caught by the shared files below.
  for (int node = 1; node <= nodes; ++node) {
    if (!FindConfig(dir, node).empty()) {
      error = dir + " already holds CONFIG." + std::to_string(node) + "; init writes only a new board";
      return false;
    }
  }
  for (const char* name : {"users.dat", "YAKRANK.INI"}) {
    if (!FindNoCase(dir, name).empty()) {
      error = dir + " already holds " + name + "; init writes only a new board";
      return false;
    }
  }
  return true;
}

// The files of one node, their texts with the node's number and the time of day filled in.
bool WriteNodeFiles(const std::string& dir, int node, const std::string& now, std::string& error) {
  const std::string n = std::to_string(node);
  // Only the exact marks are replaced, so colour codes such as @X0B pass unchanged, and a text
  // without @TIME@ can go through the same function.
  auto fill = [&](const char* text) { return Replace(Replace(text, "@N@", n), "@TIME@", now); };
  // The chain stops at the first write that fails and keeps its error; files written before it
  // stay. TEXT and CONF/MAIN must exist already. CrLf is applied to the three files without a
  // binary twin, while the .txt sources keep LF.
  return WritePair(dir + "/CONFIG." + n, boardfiles::FileKind::kConfig, fill(kConfigText), error) &&
         WritePair(dir + "/VELDOOR." + n, boardfiles::FileKind::kDoor, fill(kDoorText), error) &&
         WritePair(dir + "/TEXT/STRS1." + n, boardfiles::FileKind::kStrings, fill(kStringsText), error) &&
         boardfiles::WriteHostFile(dir + "/EVENTS." + n, CrLf(fill(kEventsText)), error) &&
         boardfiles::WriteHostFile(dir + "/TEXT/CONFCFG." + n, CrLf(fill(kConfCfgText)), error) &&
         boardfiles::WriteHostFile(dir + "/CONF/MAIN/CONFDATA." + n, CrLf(fill(kConfDataText)), error);
}

// The files all nodes share: the users, the door's settings and the text screens.
bool WriteSharedFiles(const std::string& dir, std::string& error) {
  if (!WritePair(dir + "/users.dat", boardfiles::FileKind::kUsers, kUsersText, error) ||
      !boardfiles::WriteHostFile(dir + "/YAKRANK.INI", CrLf(kIniText), error))
    return false;
  for (const TextScreen& screen : kScreens)
    if (!boardfiles::WriteHostFile(dir + "/TEXT/" + screen.name, CrLf(screen.text), error)) return false;
  // Unlike the board's own screens, these are written byte for byte, without CrLf.
  for (const EmbeddedFile& text : DemoTexts())
    if (!boardfiles::WriteHostFile(dir + "/TEXT/" + text.name, std::string(text.bytes), error)) return false;
  return true;
}

// What init tells the sysop: the board, then for each node how to start the door and call it.
std::string InitReport(const std::string& dir, const InitOptions& options) {
  // The directory has to be absolute here, since the printed command changes into it before the
  // door reads the map.
  const std::string drives = "C=" + dir;
  std::string report = "boardtool: a board for node" +
                       std::string(options.nodes > 1 ? "s 1 to " + std::to_string(options.nodes) : " 1") + " in " +
                       dir +
                       "\n"
                       "Each binary file has its readable source beside it (CONFIG.1 and CONFIG.1.txt, ...); after an\n"
                       "edit write it again, for example: boardtool write CONFIG.1.txt CONFIG.1\n";
  for (int node = 1; node <= options.nodes; ++node) {
    const std::string n = std::to_string(node);
    // With the default first port 2323, node 3 gets 2325.
    const std::string port = std::to_string(options.first_port + node - 1);
    // The command sets VELTOR to the root of C: and maps C: to the board, the same pair of
    // settings by which BoardHostPath recognises a board.
    report += "\nNode " + n + ": a test call (the door waits for one telnet caller on port " + port + "):\n" +
              "  boardtool call " + ShellWord(dir) + " " + n + "\n" + "  cd " + ShellWord(dir) + " && VELTOR='C:\\' " +
              ShellWord("DOOR_DRIVES=" + drives) + " DOOR_COM1=telnet-listen:127.0.0.1:" + port + ",auto yakrank " + n +
              "\n" + "  then, in a second terminal: telnet 127.0.0.1 " + port + "\n" +
              "  the sysop's console of a headless door: add " +
              ShellWord("DOOR_CONSOLE=unix:" + ConsoleSocketPath(dir, node)) + ",\n" +
              "  then attach with: boardtool attach --node " + n + " --board " + ShellWord(dir) + "\n";
  }
  return report + "\nThe league without a caller: boardtool league " + ShellWord(dir) + "\n";
}

}  // namespace

// The order matters: the number of nodes and the refusal come before the first directory is made,
// so a refused call changes nothing on disk. A later failure leaves what was written so far, and
// once CONFIG.1 is there a second init in that directory is refused. The report is set only on
// success.
bool InitBoard(const InitOptions& options, std::string& report, std::string& error) {
  if (options.nodes < 1 || options.nodes > kHighestNode) {
    error = "--nodes: a number from 1 to 225 expected";
    return false;
  }
  const std::string dir = AbsolutePath(options.dir);
  if (!RefuseABoardThere(dir, options.nodes, error)) return false;
  // Making TEXT also makes the board's directory and any missing parents. WriteNodeFiles and
  // WriteSharedFiles make no directories themselves.
  if (!MakeDirs(dir + "/TEXT", error) || !MakeDirs(dir + "/LOGS", error) || !MakeDirs(dir + "/CONF/MAIN", error))
    return false;
  // Taken once, so all nodes start with the same TimeOn even if the clock moves on during the
  // writing.
  const std::string now = ClockTime();
  for (int node = 1; node <= options.nodes; ++node)
    if (!WriteNodeFiles(dir, node, now, error)) return false;
  if (!WriteSharedFiles(dir, error)) return false;
  report = InitReport(dir, options);
  return true;
}

namespace {

// The call's own options, before any file is read; time_on is the one given, else now.
bool CheckCall(const CallOptions& options, std::string& time_on, std::string& error) {
  if (options.node < 1 || options.node > kHighestNode) {
    error = "NODE: a number from 1 to 225 expected";
    return false;
  }
  // The bound keeps the later conversion to seconds within 32 bits: at 60 seconds a minute,
  // 35791394 minutes give 2147483640, and one minute more would pass 2147483647.
  if (options.minutes < 0 || options.minutes > INT32_MAX / kSecondsPerMinute) {
    error = "--minutes: a number of minutes from 0 up expected";
    return false;
  }
  // The clock's own time goes through the same check as a given one, so a DOOR_CLOCK start with an
  // impossible time of day is refused here too.
  time_on = options.time_on.empty() ? ClockTime() : options.time_on;
  if (!ValidTime(time_on)) {
    error = "--time-on: a time of day hh:mm:ss expected, not '" + time_on + "'";
    return false;
  }
  return true;
}

// The node's CONFIG.n, and the host directory its NodeDir names.
bool ReadNodeConfig(const CallOptions& options, BbsConfig& config, std::string& node_dir, std::string& error) {
  const std::string config_path = FindConfig(options.dir, options.node);
  if (config_path.empty()) {
    error = "no CONFIG." + std::to_string(options.node) + " in " + options.dir + " (boardtool init writes a board)";
    return false;
  }
  if (!ReadRecord(config_path, config, error)) return false;
  // NodeDir may lie outside the board's directory, so the drop record is looked for where this
  // resolves, not simply in options.dir.
  if (!BoardHostPath(options.dir, options.drives, config.NodeDir.Get().Str(), node_dir, error)) {
    error = config_path + ": NodeDir: " + error;
    return false;
  }
  return true;
}

bool DoorFromText(const std::string& text, DoorRecord& door, std::string& error) {
  std::string bytes;
  if (!boardfiles::TextToBytes(boardfiles::FileKind::kDoor, text, bytes, error)) return false;
  // The copy takes the full size of the record, so the bytes made for a kDoor text have to be at
  // least that long.
  std::memcpy(&door, bytes.data(), sizeof door);
  return true;
}

// The caller as the sysop wrote it: the text source (in the node's directory, else the
// board's), else the drop record there (its path in existing), else a plain test caller.
bool ReadCaller(const CallOptions& options, const std::string& node_dir, const std::string& time_on, DoorRecord& door,
                std::string& existing, std::string& error) {
  const std::string n = std::to_string(options.node);
  std::string source = FindNoCase(node_dir, "VELDOOR." + n + ".txt");
  if (source.empty()) source = FindNoCase(options.dir, "VELDOOR." + n + ".txt");
  // Looked up even when a text source supplies the caller, because WriteCall writes over this
  // path. Only the node's directory is searched, unlike for the source.
  existing = FindNoCase(node_dir, "VELDOOR." + n);
  // A source that is there but cannot be read or parsed fails the call; it does not fall back to
  // the drop record or the test caller.
  if (!source.empty()) {
    std::string text;
    if (!boardfiles::ReadHostFile(source, text, error)) return false;
    if (!DoorFromText(text, door, error)) {
      error = source + ": " + error;
      return false;
    }
    return true;
  }
  if (!existing.empty()) return ReadRecord(existing, door, error);
  return DoorFromText(Replace(Replace(kDoorText, "@N@", n), "@TIME@", time_on), door, error);
}

// What the sysop may not expect of the node: another drop record the door reads, no line.
std::string CallNotes(const BbsConfig& config, const std::string& node_dir, const std::string& n) {
  // The two notes are independent: both, one or neither may appear, and neither stops the call.
  std::string notes;
  if (config.UseSxDoor != 0 && !FindNoCase(node_dir, "SXDOOR." + n).empty())
    notes += "boardtool: note: UseSxDoor is set and SXDOOR." + n + " is there: the door reads that one instead\n";
  if (config.BaudRate == 0) notes += "boardtool: note: BaudRate is 0 in CONFIG." + n + ": a local call, no line\n";
  return notes;
}

}  // namespace

bool WriteCall(const CallOptions& options, std::string& report, std::string& error) {
  std::string time_on, node_dir, existing;
  BbsConfig config;
  DoorRecord door{};
  // Each step feeds the next, so the order is fixed: CheckCall sets time_on, ReadNodeConfig sets
  // node_dir, and ReadCaller needs both. The first failure ends the chain with its own message.
  if (!CheckCall(options, time_on, error) || !ReadNodeConfig(options, config, node_dir, error) ||
      !ReadCaller(options, node_dir, time_on, door, existing, error))
    return false;
  if (!options.name.empty()) {
    // The length is counted in bytes: 30 pass and 31 are refused, and a character outside ASCII in
    // a UTF-8 name counts more than once.
    if (options.name.size() > 30) {
      error = "--name: at most 30 characters";
      return false;
    }
    door.UserName = PString(options.name);
  }
  // These three fields replace whatever the source or the old record says, so a TimeLeft edited in
  // VELDOOR.n.txt has no effect on a call made this way: the default 60 minutes always give 3600
  // seconds.
  door.TimeOn = PString(time_on);
  door.TimeLeft = options.minutes * kSecondsPerMinute;
  // CheckCall has limited the node to the range its message names, 1 to 225, which fits in one
  // byte.
  door.NodeNumber = static_cast<uint8_t>(options.node);
  const std::string n = std::to_string(options.node);
  // An existing record is written under the spelling it has. A fixed name could leave two records
  // that differ only in case on a case-sensitive file system.
  const std::string target = existing.empty() ? node_dir + "/VELDOOR." + n : existing;
  // Only the binary record is written. VELDOOR.n.txt stays as the sysop left it, so the next call
  // starts from the same caller.
  if (!boardfiles::WriteHostFile(target, boardfiles::RecordBytesOf(door), error)) return false;
  // The name is read back from the record, so the report shows the caller in effect when no name
  // was given.
  report = "boardtool: " + target + ": " + door.UserName.Get().Str() + " on node " + n + ", " +
           std::to_string(options.minutes) + " minutes from " + time_on + "\n" + CallNotes(config, node_dir, n);
  return true;
}

}  // namespace boardtool
