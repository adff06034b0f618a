// The sysop's chats with the caller.
#pragma once

#include <cstdint>

void LineChat(uint8_t mode);
void SplitChat();
