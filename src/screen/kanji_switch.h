// Switching the Japanese input front end on for names and addresses and
// off for numbers, postal codes and directory names.
#pragma once

#include "book/state.h"

namespace veln {

// Nothing happens, and nothing is reported, when there is no front end.
void SetKanjiInput(State& s, bool on);

}  // namespace veln
