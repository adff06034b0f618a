// Texts around a test on the host: a file's bytes, a shell command's output, a text's lines and a
// row without its trailing spaces, as the end-to-end tests read the door's dumps, panes and logs.
#pragma once

#include <string>
#include <vector>

namespace yaktest {

// The bytes of a host file ("" when it cannot be read).
std::string ReadHostText(const std::string& path);
// What a shell command prints on standard output.
std::string ShellOutput(const std::string& command);
// The lines of a text, without their line ends; a last line without one counts too.
std::vector<std::string> Lines(const std::string& text);
std::string TrimRight(std::string s);

}  // namespace yaktest
