// The index selector: F steps through the nine index files and switches
// the card table to the chosen one, saving the current file first.
#pragma once

#include "book/state.h"

namespace veln {

void SelectIndexFile(State& s);

}  // namespace veln
