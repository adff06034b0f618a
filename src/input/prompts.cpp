// The page prompt, the press-a-key prompt and the line eraser. The prompt texts are the node's
// own (string table entries 71 and 72), so they may carry colour and information codes.
#include "input/prompts.h"

#include <cstdint>

#include "bbs/door.h"
#include "bbs/records.h"
#include "bbs/string_base.h"
#include "console/keys.h"
#include "input/line_input.h"
#include "output/pipeline.h"
#include "text/text.h"

namespace {

constexpr int kStringPausePrompt = 71;
constexpr int kStringMorePrompt = 72;
// Whatever the prompt's length, this many columns are blanked: from any column up to 79 the
// first move stops at column 1, and the spaces cover the prompt and the typed answer.
constexpr uint8_t kPromptColumns = 78;
constexpr int kAnswerLength = 2;

}  // namespace

void EraseLeft(uint8_t n) {
  CursorLeft(n);
  PrintRaw(PString::Repeat(' ', n));
  CursorLeft(n);
}

void PausePrompt() {
  Print(StringBaseText(kStringPausePrompt) + " ");
  GetKey();
  EraseLeft(kPromptColumns);
}

void MorePrompt() {
  Print(StringBaseText(kStringMorePrompt) + " ");
  PString answer = InputLine(kAnswerLength);
  EraseLeft(kPromptColumns);
  answer = UpperCase(answer);
  if (answer == PString("NS"))
    State().PauseEnabled = 0;
  else if (answer == PString("N"))
    State().StopDisplay = 1;
}
