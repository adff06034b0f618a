// The node's 200 texts (STRS<language>.<node>), fetched by number.
#pragma once

#include <cstdint>

#include "platform/pstring.h"

uint8_t LoadStringBase();
PString StringBaseText(int n);
// A text file of the caller's language: LanguageDirs[Language] + "\" + name.
PString LanguageText(const char* name);
