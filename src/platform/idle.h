// Where the door polls with nothing to do: waits a few milliseconds on the terminal and the
// lines (or advances the virtual clock), so a waiting door uses almost no CPU.
#pragma once

namespace platform {

void IdleWait();

}  // namespace platform
