// The start-up yardstick: a C++ hello linked to the same libraries as the door.
#include <curses.h>
#include <libtelnet.h>

#include <cstdio>
#include <string>

int main() {
  // Touch both libraries so the linker keeps them, as the door does.
  volatile auto keep_curses = &initscr;
  volatile auto keep_telnet = &telnet_init;
  (void)keep_curses;
  (void)keep_telnet;
  std::string text = "hello";
  std::puts(text.c_str());
  return 0;
}
