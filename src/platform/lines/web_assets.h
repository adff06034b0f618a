// The web line's page and its scripts, built into the program from web/ beside this file (the door
// serves nothing from disk).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::internal {

struct WebAsset {
  const char* name;  // the path below the page's own folder: "index.html", "xterm.js", ...
  const unsigned char* data;
  size_t size;
};

// The file served under this name, or nullptr.
const WebAsset* FindWebAsset(std::string_view name);

}  // namespace platform::internal
