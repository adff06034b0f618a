// The demo board's text screens, built into boardtool from demo/text: boardtool init writes them
// on every new board, so a new board shows the caller what the demo board shows.
#pragma once

#include <span>
#include <string_view>

struct EmbeddedFile {
  const char* name;
  std::string_view bytes;
};

// The chats' opening and closing screens, the split chat's frame, the time-used-up and
// forced-log-off screens, each as demo/text holds it.
std::span<const EmbeddedFile> DemoTexts();
