// What the door tells the board: the node status record and the activity log.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

// The activity the node status shows while the sysop chats with the caller.
constexpr uint8_t kActivityChat = 17;

void WriteNodeStatus(uint8_t activity, const PString& text);
void WriteLog(const PString& text);
