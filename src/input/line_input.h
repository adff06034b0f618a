// Short lines typed by the caller or the sysop.
#pragma once

#include "platform/pstring.h"

PString InputLine(int max_len);
