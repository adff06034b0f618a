// Texts around a test on the host.
#include "support/host_text.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace yaktest {

std::string ReadHostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // Streaming the buffer copies the bytes unchanged, and an empty file ends as "" like an
  // unreadable one.
  s << in.rdbuf();
  return s.str();
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  // Standard error is not captured, and neither a failed start nor the exit status is reported.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TrimRight(std::string s) {
  // For a text of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole text
  // goes.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace yaktest
