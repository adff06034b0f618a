// The board's text screens in their .PCB, .ANS or .ASC variant, and the existence test.
#pragma once

#include "platform/pstring.h"

bool ShowTextFile(PString name);
bool ShowRawTextFile(PString name);
bool FileFound(const PString& path);
