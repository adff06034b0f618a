// boardtool: writes the board's binary files from readable text and prints them back as text.
//
//   boardtool write [--as KIND] TEXT_FILE BOARD_FILE
//   boardtool print [--as KIND] [--show-passwords] BOARD_FILE
//
// Passwords are not shown unless --show-passwords asks for them.
//
// The kind of a board file follows from its name (CONFIG.1, VELDOOR.1, SXDOOR.1, users.dat,
// NODE.1, STRS1.1); --as config|door|users|node|strings names it for any other file name.
#include <cstdio>
#include <string>
#include <vector>

#include "boardtool/board_files.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: boardtool write [--as KIND] TEXT_FILE BOARD_FILE\n"
               "       boardtool print [--as KIND] [--show-passwords] BOARD_FILE\n"
               "KIND: config (CONFIG.n), door (VELDOOR.n, SXDOOR.n), users (users.dat),\n"
               "      node (NODE.n), strings (STRSl.n); by default it follows from the file name\n");
  return 2;
}

bool ResolveKind(const std::string& forced, const std::string& file, boardfiles::FileKind& kind) {
  if (!forced.empty()) {
    if (boardfiles::KindFromName(forced, kind) && forced.find('.') == std::string::npos) return true;
    std::fprintf(stderr, "boardtool: unknown kind '%s'\n", forced.c_str());
    return false;
  }
  if (boardfiles::KindFromName(file, kind)) return true;
  std::fprintf(stderr, "boardtool: cannot tell the kind of '%s' from its name; use --as KIND\n", file.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  std::string command = args[0];
  args.erase(args.begin());
  std::string forced;
  boardfiles::Secrets secrets = boardfiles::Secrets::kHidden;
  for (bool more = true; more;) {
    more = false;
    if (args.size() >= 2 && args[0] == "--as") {
      forced = args[1];
      args.erase(args.begin(), args.begin() + 2);
      more = true;
    } else if (!args.empty() && args[0] == "--show-passwords" && command == "print") {
      secrets = boardfiles::Secrets::kShown;
      args.erase(args.begin());
      more = true;
    }
  }
  std::string error;
  boardfiles::FileKind kind{};
  if (command == "write" && args.size() == 2) {
    if (!ResolveKind(forced, args[1], kind)) return 2;
    std::string text, bytes;
    if (!boardfiles::ReadHostFile(args[0], text, error) ||
        !boardfiles::TextToBytes(kind, text, bytes, error)) {
      std::fprintf(stderr, "boardtool: %s: %s\n", args[0].c_str(), error.c_str());
      return 1;
    }
    if (!boardfiles::WriteHostFile(args[1], bytes, error)) {
      std::fprintf(stderr, "boardtool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (command == "print" && args.size() == 1) {
    if (!ResolveKind(forced, args[0], kind)) return 2;
    std::string text, bytes;
    if (!boardfiles::ReadHostFile(args[0], bytes, error)) {
      std::fprintf(stderr, "boardtool: %s\n", error.c_str());
      return 1;
    }
    if (!boardfiles::BytesToText(kind, bytes, text, error, secrets)) {
      std::fprintf(stderr, "boardtool: %s: %s\n", args[0].c_str(), error.c_str());
      return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return Usage();
}
