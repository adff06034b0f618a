// boardtool: the sysop's tool for the door's files. It writes a new board, a fresh drop record
// for a test call, checks a node before its first caller, turns the board's binary files into
// readable text and back, prints the chat league from the user file with the door's own
// ranking, attaches to a running door's console and lists the nodes' status.
//
// Exit codes: 0 done, 1 the work failed (a bad text, an unreadable or malformed file, a board
// that is there already), 2 a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boardtool/attach.h"
#include "boardtool/board_files.h"
#include "boardtool/check.h"
#include "boardtool/league.h"
#include "boardtool/new_board.h"
#include "boardtool/nodes.h"

#ifndef BOARDTOOL_VERSION
// Stands in when the build defines no version, so that --version still compiles and prints
// something.
#define BOARDTOOL_VERSION "unknown"
#endif

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
// Also the code when print or write cannot tell a file's kind, since --as would settle it; no file
// has been read by then.
constexpr int kBadCommandLine = 2;

// Run takes both types by reference, and Command holds a Run, so the names are needed before
// either type is complete.
struct Args;
struct Command;
using Run = int (*)(const Command&, const Args&);
// The handlers are declared ahead because the kCommands table takes their addresses, while their
// bodies need Args and the helpers further down.
int Init(const Command& c, const Args& args);
int Call(const Command& c, const Args& args);
int Check(const Command& c, const Args& args);
int Print(const Command& c, const Args& args);
int Write(const Command& c, const Args& args);
int League(const Command& c, const Args& args);
int AttachCommand(const Command& c, const Args& args);
int Nodes(const Command& c, const Args& args);

// A command: its help, the options it takes (with a value, and the flags, which have none) and
// what runs it.
struct Command {
  const char* name;
  // One line without a line end: it is printed after "usage: " and again in the command list of
  // the tool's help.
  const char* usage;
  // Ends with a line end; CommandHelp adds another, which makes the blank line before the exit
  // codes.
  const char* help;
  // Names are written with their dashes and must match what the handler asks of Args. An option
  // the handler reads but the table lacks is refused by ParseArgs before the handler runs.
  std::vector<std::string> with_value;
  std::vector<std::string> flags;
  // Called by main only after the arguments parsed without error and no help was asked for. Its
  // result is the process's exit code.
  Run run;
};

// The order here is the order of the list in the tool's help. The initialisers go by position, so
// a command without flags still needs its empty braces.
const Command kCommands[] = {
    {"init",
     "boardtool init DIR [--nodes N] [--port P]",
     "Writes a new board in DIR for nodes 1 to N (default 1): CONFIG.n, VELDOOR.n, EVENTS.n,\n"
     "TEXT/STRS1.n, TEXT/CONFCFG.n for each node, and users.dat, YAKRANK.INI, the text screens\n"
     "and LOGS/. Every binary file has its readable source beside it (CONFIG.1.txt ...). The\n"
     "nodes are remote nodes on COM1 (CommDriver UART, BaudRate 38400). Prints the lines that\n"
     "start the door on each node with a telnet caller on port P + n - 1 (default 2323).\n"
     "Refuses a DIR that already holds a board's CONFIG.n, users.dat or YAKRANK.INI.\n",
     {"--nodes", "--port"},
     {},
     Init},
    {"call",
     "boardtool call DIR NODE [--name NAME] [--minutes M] [--time-on HH:MM:SS] [--drives MAP]",
     "Writes the drop record VELDOOR.NODE for a test call that starts now: TimeOn is the current\n"
     "time (the start of DOOR_CLOCK when that is set), TimeLeft M minutes (default 60), the\n"
     "caller's name NAME when given. The other fields come from VELDOOR.NODE.txt when there is\n"
     "one, else from the drop record there. The file goes into the node's NodeDir (CONFIG.NODE);\n"
     "its DOS drive letters are found through MAP (as DOOR_DRIVES), else DOOR_DRIVES, else C: is\n"
     "DIR. Run it before each test call: a stale TimeOn ends the call at once.\n",
     {"--name", "--minutes", "--time-on", "--drives"},
     {},
     Call},
    {"check",
     "boardtool check DIR [NODE] [--drives MAP]",
     "Reads node NODE (default 1) of the board in DIR as the door reads it at its start, without a\n"
     "caller: VELTOR when it is set (it must name DIR), CONFIG.NODE and every directory it\n"
     "names, through MAP (as DOOR_DRIVES), else DOOR_DRIVES, else C: is DIR; the drop record (whole, its TimeOn fresh "
     "on the door's clock),\n"
     "the string table, users.dat (whole records), the text screens; the rights to write\n"
     "NODE.NODE, the log and the capture; the machine settings (DOOR_*) with the door's own\n"
     "parser, and for a remote node its DOOR_COMn (and DOOR_FOSSIL for CommDriver 1). Prints one\n"
     "line for each fault (FAULT: the node cannot take a caller) and each note, each with its fix,\n"
     "then the verdict. Exit code 1 when the node cannot take a caller.\n",
     {"--drives"},
     {},
     Check},
    {"print",
     "boardtool print [--as KIND] [--show-passwords] BOARD_FILE",
     "Prints a binary board file as text, one 'Field = value' line per field, each with a comment\n"
     "line that says what the field is and its unit; enumerations by name (CommDriver = UART,\n"
     "Parity = 'E'). Bytes no field gives back print as Raw[offset] lines, so the text writes the\n"
     "file back byte for byte. Passwords show only as their length unless --show-passwords.\n"
     "KIND: config (CONFIG.n), door (VELDOOR.n, SXDOOR.n), users (users.dat), node (NODE.n),\n"
     "strings (STRSl.n); by default it follows from the file name.\n",
     {"--as"},
     {"--show-passwords"},
     Print},
    {"write",
     "boardtool write [--as KIND] TEXT_FILE BOARD_FILE",
     "Writes BOARD_FILE whole from the text form that print shows (numbers, 0x hex, 'c'\n"
     "characters, enumeration names, UTF-8 texts stored in code page 437, {HH} for bytes that\n"
     "are no plain text). An unknown field is refused with the line and the nearest known name;\n"
     "so are a character code page 437 lacks, a field given twice and an empty text. A link at\n"
     "BOARD_FILE is not followed. KIND as for print.\n",
     {"--as"},
     {},
     Write},
    {"league",
     "boardtool league DIR|USERS_FILE [--format text|json|html] [--node N] [--drives MAP]",
     "Prints the chat league of the board's user file with the door's own ranking, in the same\n"
     "order and figures as the door shows: text as the caller reads it (without colours), JSON\n"
     "for scripts, or a self-contained HTML page in the colours of the board's YAKRANK.INI, with\n"
     "the board's name and the date. DIR is the board's directory: users.dat is found through\n"
     "CONFIG.N's NodeDir (default node 1; its drive letters through MAP as DOOR_DRIVES, else\n"
     "DOOR_DRIVES, else C: is DIR), else in DIR itself.\n",
     {"--format", "--node", "--drives"},
     {},
     League},
    {"attach",
     "boardtool attach PATH | --node N --board DIR [--watch]",
     "Shows a running door's local screen in this terminal, from the console socket that\n"
     "DOOR_CONSOLE=unix:PATH makes, with the status line, colours and beeps, and sends the keys\n"
     "typed here to the door as the sysop's keys (F1 chat, PgUp/PgDn time, Alt-H hang-up ...).\n"
     "--node N --board DIR finds the socket as boardtool init sets it: DIR/CONSOLE.N. Several\n"
     "viewers may watch; the newest that types holds the keyboard. --watch only watches.\n"
     "Ctrl-] then q detaches and leaves the door running; Ctrl-] then t takes the keyboard back;\n"
     "Ctrl-] then ] sends Ctrl-] itself.\n",
     {"--node", "--board"},
     {"--watch"},
     AttachCommand},
    {"nodes",
     "boardtool nodes DIR [--format text|json]",
     "Lists every node of the board in DIR (each CONFIG.n) as it is now: whether a door runs on\n"
     "it (the running door's lock on CONFIG.n, or its console answering), the activity in words\n"
     "(in the door, chatting with the sysop, free), the caller's name and the time left in\n"
     "minutes from the drop record, whether the door serves the console socket DIR/CONSOLE.n and\n"
     "who is attached to it. A node without a running door is free, whatever NODE.n last said.\n"
     "JSON for scripts.\n",
     {"--format"},
     {},
     Nodes},
};

// The comparison is exact, in letter case too. The pointer leads into the constant table and stays
// valid for the whole run; an unknown name gives nullptr, which main reports.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

// The stream is the caller's choice: stdout when help was asked for, stderr when it follows a
// mistake, so that a script reading the output does not take help for a result.
void PrintToolHelp(FILE* to) {
  std::fprintf(to, "usage: boardtool COMMAND ...   (boardtool help COMMAND, or COMMAND --help)\n\n");
  for (const Command& c : kCommands) std::fprintf(to, "  %s\n", c.usage);
  std::fprintf(to,
               "\n  boardtool --help | --version\n\n"
               "The sysop's tool for the yakrank door's files: a new board (init), a drop record for a\n"
               "test call (call), a node's check before its first caller (check), the board's binary\n"
               "files as text and back (print, write), the chat league (league), a running door's\n"
               "console (attach) and the nodes' status (nodes).\n\n"
               "Exit codes: 0 done, 1 the work failed (a bad text, an unreadable or malformed file, a\n"
               "board that is there already), 2 a bad command line.\n");
}

// Returns the exit code, so a handler can report and leave in one statement. Without a command it
// prints the whole tool's help instead of one usage line; an empty reason, as for a bare
// "boardtool", prints no message line.
int Usage(const Command* command, const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "boardtool: %s\n", why.c_str());
  if (command)
    std::fprintf(stderr, "usage: %s\n", command->usage);
  else
    PrintToolHelp(stderr);
  return kBadCommandLine;
}

int CommandHelp(const Command& c) {
  std::printf("usage: %s\n\n%s\nExit codes: 0 done, 1 the work failed, 2 a bad command line.\n", c.usage, c.help);
  return kDone;
}

bool ResolveKind(const std::string& forced, const std::string& file, boardfiles::FileKind& kind) {
  if (!forced.empty()) {
    // KindFromName also accepts file names, as the call further down shows, so the test for a dot
    // keeps "--as CONFIG.1" from passing as a kind.
    if (boardfiles::KindFromName(forced, kind) && forced.find('.') == std::string::npos) return true;
    std::fprintf(stderr, "boardtool: unknown kind '%s' (config, door, users, node, strings)\n", forced.c_str());
    return false;
  }
  // Reached without --as, and also with an empty value as in "--as=", which counts as not given.
  if (boardfiles::KindFromName(file, kind)) return true;
  std::fprintf(stderr, "boardtool: cannot tell the kind of '%s' from its name; use --as KIND\n", file.c_str());
  return false;
}

// The command line of one command: its words, and the values of the options it knows.
struct Args {
  // What is no option, in the order given. Each handler checks the count itself before it indexes.
  std::vector<std::string> words;
  // Repeated options are all kept, and Option returns the first: "--node 2 --node 3" means node 2.
  std::vector<std::pair<std::string, std::string>> options;
  bool help = false;
  // An option left out and one given an empty value both return an empty string. Where the
  // difference matters, ask Has first: "--format=" is then refused, not taken for the default.
  std::string Option(const std::string& name) const {
    for (const auto& o : options)
      if (o.first == name) return o.second;
    return "";
  }
  bool Has(const std::string& name) const {
    for (const auto& o : options)
      if (o.first == name) return true;
    return false;
  }
};

// Options with a value (and the flags, which have none) that each command takes.
bool ParseArgs(const std::vector<std::string>& in, const std::vector<std::string>& with_value,
               const std::vector<std::string>& flags, Args& args, std::string& why) {
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string& a = in[i];
    // Help is noted but does not end the parsing, so an unknown option elsewhere on the line is
    // still an error. A "--help" that follows an option with a value is consumed as that value and
    // never gets here.
    if (a == "--help" || a == "-h") {
      args.help = true;
      continue;
    }
    bool known = false;
    for (const std::string& o : with_value) {
      if (a == o) {
        // The comma expression stores the message first and then returns false.
        if (i + 1 >= in.size()) return why = a + " needs a value", false;
        // The next word is taken whatever it looks like, so "--minutes -5" reaches the number
        // check as "-5". Moving i on keeps that word from being read again; a still refers to the
        // option itself.
        args.options.emplace_back(o, in[++i]);
        known = true;
      } else if (a.rfind(o + "=", 0) == 0) {
        // Searching from position 0 tests only the start of the word. For "--port=2323" the option
        // has 6 characters, so the value begins at 7; "--port=" gives an empty value.
        args.options.emplace_back(o, a.substr(o.size() + 1));
        known = true;
      }
    }
    for (const std::string& f : flags) {
      // Flags must match whole, so "--watch=1" ends up as an unknown option.
      if (a == f) {
        args.options.emplace_back(f, "");
        known = true;
      }
    }
    if (known) continue;
    // A single "-" counts as a word, but "--" is refused like any unknown option. A path that
    // begins with a dash therefore has to be written as "./-name".
    if (a.size() > 1 && a[0] == '-') return why = "unknown option " + a, false;
    args.words.push_back(a);
  }
  return true;
}

bool ParseNumber(const std::string& text, long low, long high, long& value) {
  // strtol would read an empty text as 0 with nothing left over, and a range that includes 0 would
  // accept it.
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 10 makes "010" ten, not eight. A number too large for a long comes back as the largest
  // long, which the range test then refuses. The value is stored even when the result is false, so
  // use it only after true.
  value = std::strtol(text.c_str(), &end, 10);
  // Anything left after the digits is refused: "12x" stops at the x.
  return *end == '\0' && value >= low && value <= high;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "boardtool: %s\n", message.c_str());
  return kFailed;
}

// Writes by length, so a zero byte in the text does not cut it short. The flush brings an error in
// writing the buffered rest to light here, while the exit code can still show it.
int Emit(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

int Write(const Command& c, const Args& args) {
  if (args.words.size() != 2) return Usage(&c, "write takes a text file and a board file");
  boardfiles::FileKind kind{};
  // The kind follows the name of the board file, the target, not that of the text file.
  if (!ResolveKind(args.Option("--as"), args.words[1], kind)) return kBadCommandLine;
  std::string text, bytes, error;
  // The text is read and converted in full before the target is touched, so a mistake in it leaves
  // the board file as it was. The conversion runs only when the reading worked, and either one
  // sets the error.
  if (!boardfiles::ReadHostFile(args.words[0], text, error) || !boardfiles::TextToBytes(kind, text, bytes, error))
    return Fail(args.words[0] + ": " + error);
  if (!boardfiles::WriteHostFile(args.words[1], bytes, error)) return Fail(error);
  return kDone;
}

int Print(const Command& c, const Args& args) {
  if (args.words.size() != 1) return Usage(&c, "print takes one board file");
  boardfiles::FileKind kind{};
  if (!ResolveKind(args.Option("--as"), args.words[0], kind)) return kBadCommandLine;
  std::string text, bytes, error;
  if (!boardfiles::ReadHostFile(args.words[0], bytes, error)) return Fail(error);
  // Passwords are hidden unless the flag is given, so a plain print can be shown to others without
  // them.
  const auto secrets = args.Has("--show-passwords") ? boardfiles::Secrets::kShown : boardfiles::Secrets::kHidden;
  if (!boardfiles::BytesToText(kind, bytes, text, error, secrets)) return Fail(args.words[0] + ": " + error);
  return Emit(text);
}

int Init(const Command& c, const Args& args) {
  if (args.words.size() != 1) return Usage(&c, "init takes one directory");
  boardtool::InitOptions options;
  options.dir = args.words[0];
  long value = 0;
  if (args.Has("--nodes")) {
    if (!ParseNumber(args.Option("--nodes"), 1, 225, value)) return Usage(&c, "--nodes: a number from 1 to 225");
    options.nodes = static_cast<int>(value);
  }
  if (args.Has("--port")) {
    // The bound leaves room for the last node's port, first port + 224 for node 225: 65311 + 224 =
    // 65535. It applies whatever number of nodes was asked for.
    if (!ParseNumber(args.Option("--port"), 1, 65535 - 224, value)) return Usage(&c, "--port: a TCP port number");
    options.first_port = static_cast<int>(value);
  }
  std::string report, error;
  // The report goes out only when the board was written; a failure prints the error alone.
  if (!boardtool::InitBoard(options, report, error)) return Fail(error);
  return Emit(report);
}

int Call(const Command& c, const Args& args) {
  if (args.words.size() != 2) return Usage(&c, "call takes the board's directory and a node number");
  boardtool::CallOptions options;
  options.dir = args.words[0];
  long value = 0;
  if (!ParseNumber(args.words[1], 1, 225, value)) return Usage(&c, "NODE: a number from 1 to 225");
  options.node = static_cast<int>(value);
  if (args.Has("--minutes")) {
    // Zero is allowed here, unlike for a node number. The upper bound fits an int, so the cast
    // after it loses nothing.
    if (!ParseNumber(args.Option("--minutes"), 0, 35791394, value)) return Usage(&c, "--minutes: a number of minutes");
    options.minutes = static_cast<int>(value);
  }
  // Each of these three arrives empty when its option is left out, so WriteCall cannot tell that
  // from an option given with an empty value.
  options.name = args.Option("--name");
  options.time_on = args.Option("--time-on");
  options.drives = args.Option("--drives");
  std::string report, error;
  if (!boardtool::WriteCall(options, report, error)) return Fail(error);
  return Emit(report);
}

int League(const Command& c, const Args& args) {
  if (args.words.size() != 1) return Usage(&c, "league takes the board's directory or its user file");
  boardtool::LeagueFormat format = boardtool::LeagueFormat::kText;
  const std::string name = args.Has("--format") ? args.Option("--format") : "text";
  if (name == "json") {
    format = boardtool::LeagueFormat::kJson;
  } else if (name == "html") {
    format = boardtool::LeagueFormat::kHtml;
  } else if (name != "text") {
    return Usage(&c, "--format: text, json or html");
  }
  long node = 1;
  // The number is parsed only when the option is there; otherwise node keeps its 1. A bad number
  // ends the command, so the value ParseNumber leaves behind is not used.
  if (args.Has("--node") && !ParseNumber(args.Option("--node"), 1, 225, node))
    return Usage(&c, "--node: a number from 1 to 225");
  std::string path, bytes, error;
  const std::string drives = args.Option("--drives");
  // From here on the work is on path, which may differ from the word given: for a board's
  // directory it is the user file found there.
  if (!boardtool::FindUsersFile(args.words[0], static_cast<int>(node), drives, path, error)) return Fail(error);
  if (!boardfiles::ReadHostFile(path, bytes, error)) return Fail(error);
  boardtool::LeagueLook look;
  // Only the HTML page uses the look, so text and JSON do not fail over a YAKRANK.INI that cannot
  // be read.
  if (format == boardtool::LeagueFormat::kHtml &&
      !boardtool::BoardLook(args.words[0], static_cast<int>(node), path, look, error))
    return Fail(error);
  std::string out;
  // LeagueOf sees only bytes and cannot name the file, so the path is put before its message.
  if (!boardtool::LeagueOf(bytes, format, look, out, error)) return Fail(path + ": " + error);
  return Emit(out);
}

int Check(const Command& c, const Args& args) {
  if (args.words.empty() || args.words.size() > 2) return Usage(&c, "check takes the board's directory and a node");
  boardtool::CheckOptions options;
  options.dir = args.words[0];
  long node = 1;
  if (args.words.size() == 2 && !ParseNumber(args.words[1], 1, 225, node))
    return Usage(&c, "NODE: a number from 1 to 225");
  options.node = static_cast<int>(node);
  options.drives = args.Option("--drives");
  std::string report;
  const bool ready = boardtool::CheckNode(options, report);
  // The report is printed whether or not the node is ready, since it names the faults. If it
  // cannot be written, the command fails even for a ready node, as the sysop has not seen the
  // verdict.
  if (Emit(report) != kDone) return kFailed;
  return ready ? kDone : kFailed;
}

int AttachCommand(const Command& c, const Args& args) {
  boardtool::AttachOptions options;
  options.watch = args.Has("--watch");
  // Either option chooses the way by node number, so that half of the pair gets a message about
  // the other half instead of one about PATH.
  if (args.Has("--node") || args.Has("--board")) {
    long node = 0;
    if (!args.words.empty()) return Usage(&c, "give either PATH or --node N --board DIR");
    if (!args.Has("--board")) return Usage(&c, "--node needs --board DIR");
    // With --board alone, Option returns an empty text, which ParseNumber refuses, so the missing
    // --node is reported here.
    if (!ParseNumber(args.Option("--node"), 1, 225, node)) return Usage(&c, "--node: a number from 1 to 225");
    options.path = boardtool::ConsoleSocketPath(args.Option("--board"), static_cast<int>(node));
  } else {
    if (args.words.size() != 1) return Usage(&c, "attach takes the console socket's path");
    options.path = args.words[0];
  }
  std::string error;
  const int code = boardtool::Attach(options, error);
  // Any result but kDone becomes exit code 1, with the message from Attach.
  if (code != kDone) return Fail(error);
  return kDone;
}

int Nodes(const Command& c, const Args& args) {
  if (args.words.size() != 1) return Usage(&c, "nodes takes the board's directory");
  const std::string format = args.Has("--format") ? args.Option("--format") : "text";
  // The format is checked before the board is read, so from here on anything but "json" means
  // text.
  if (format != "text" && format != "json") return Usage(&c, "--format: text or json");
  std::string out, error;
  if (!boardtool::ListNodes(args.words[0], format == "json", out, error)) return Fail(error);
  return Emit(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> all(argv + 1, argv + argc);
  // A call without a command is a mistake: the help goes to stderr and the exit code is 2, while
  // --help prints the same text to stdout with 0.
  if (all.empty()) return Usage(nullptr, "");
  const std::string first = all[0];
  // These words are tested before the command table, so a command of the same name could not be
  // reached.
  if (first == "--help" || first == "-h") {
    PrintToolHelp(stdout);
    return kDone;
  }
  if (first == "--version") {
    std::printf("boardtool %s\n", BOARDTOOL_VERSION);
    return kDone;
  }
  if (first == "help") {
    if (all.size() == 1) {
      PrintToolHelp(stdout);
      return kDone;
    }
    // Only the first word after "help" counts; further words are ignored.
    const Command* c = FindCommand(all[1]);
    if (!c) return Usage(nullptr, "no command " + all[1]);
    return CommandHelp(*c);
  }
  const Command* c = FindCommand(first);
  if (!c) return Usage(nullptr, "no command " + first);
  std::vector<std::string> rest(all.begin() + 1, all.end());
  Args args;
  std::string why;
  // Parsing comes before the test for help, so a mistyped option is reported even beside --help.
  if (!ParseArgs(rest, c->with_value, c->flags, args, why)) return Usage(c, why);
  // Help is answered before the handler counts its words, so "boardtool call --help" works without
  // DIR and NODE.
  if (args.help) return CommandHelp(*c);
  return c->run(*c, args);
}
