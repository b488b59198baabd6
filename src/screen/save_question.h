// Saving the current index file when another program may have written it.
#pragma once

#include "book/state.h"

namespace veln {

// Saves the table as SaveIndexFile does. When the file is no longer the one
// loaded or last saved (another program changed it), says so on the guide
// lines and asks: Y overwrites it; any other key keeps it, and the
// kChangedElsewhere FileError goes on to the caller. The cards stay in
// memory either way. Rows 24 and 25 are left blank after the question.
void SaveIndexFileAsking(State& s);

}  // namespace veln
