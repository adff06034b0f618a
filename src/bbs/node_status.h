// What the door tells the board: the node status record and the activity log.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

void WriteNodeStatus(uint8_t activity, const PString& text);
void WriteLog(const PString& text);
