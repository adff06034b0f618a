// Look-ups in the board's conference list (CONFCFG.<node>) and conference data files.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

PString ConferenceDir(uint8_t conference);
uint8_t ConferenceLastDir(uint8_t conference);
