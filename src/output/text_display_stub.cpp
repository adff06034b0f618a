// FIXME: placeholder until the helpers land.
#include "output/text_display.h"
bool ShowTextFile(PString) { return false; }
bool ShowRawTextFile(PString) { return false; }
bool FileFound(const PString&) { return false; }
