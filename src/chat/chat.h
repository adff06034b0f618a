// The sysop's chats with the caller, started by the sysop's chat keys in any key wait.
#pragma once

#include <cstdint>

// One line chat on a shared line; mode 2 shows the alternate opening text. Returns when the
// sysop ends it with F1 or ESC.
void LineChat(uint8_t mode);
// One split-screen chat, the sysop above and the caller below. Returns when the sysop ends it
// with F1 or ESC.
void SplitChat();

// True while a chat runs: the chat keys start no second chat inside it (a prompt shown in the
// middle of a chat, such as an event's pause, takes them as nothing).
bool ChatRunning();
// The chats' state back to the start: no chat running.
void ResetChat();
