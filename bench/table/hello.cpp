// The start-up yardstick: a plain C++ hello with only the C++ runtime, linked the way the door's
// release build links it.
#include <cstdio>
#include <string>

int main() {
  std::string text = "hello";
  std::puts(text.c_str());
  return 0;
}
