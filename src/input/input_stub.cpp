// FIXME: placeholder until the helpers land.
#include "input/line_input.h"
#include "input/prompts.h"
PString InputLine(int) { return {}; }
void EraseLeft(uint8_t) {}
void PausePrompt() {}
void MorePrompt() {}
