// The reading of the event schedule's lines, apart from the file: which line holds the next
// event, and what one line makes of the current event.
#pragma once

#include <cstdint>

#include "bbs/records.h"
#include "platform/pstring.h"

// The soonest event line seen so far.
struct EventChoice {
  int32_t best_seconds = INT32_MAX;
  int best_line = 0;  // 0: none
};

// A comment (";" first) or an empty line holds no event.
bool IsEventLine(const PString& line);

// Weighs line number line_number of the schedule: it becomes the choice when its minute comes
// no later than the best so far, counted forward from now (hh:mm:ss), and it is neither at the
// current minute now_short (hh:mm) nor at last_time, the time of the event that ran last.
void ConsiderEventLine(const PString& line, int line_number, const PString& now, const PString& now_short,
                       const PString& last_time, EventChoice& choice);

// Makes the event of one schedule line current: its time, and the flags and text of its
// keywords.
void ApplyEventLine(const PString& line, EventBlock& event);
