// Ending a run early: its lines at the cursor, a wait for any key, the end.
#pragma once

#include <string>
#include <vector>

#include "book/state.h"

namespace veln {

// Exit code of a run that stopped before converting everything.
inline constexpr int kRunStopped = 1;

// Writes each line (Shift-JIS) at the cursor followed by a new line, waits
// for any key and ends the program.
[[noreturn]] void StopRun(State& s, const std::vector<std::string>& lines);

}  // namespace veln
