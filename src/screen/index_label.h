// The label of an index file: the title on row 2, or the selector's choice
// on row 24.
#pragma once

#include "book/state.h"

namespace veln {

// mode 0: the title, (7, 0), centred on row 2; any other mode: the
// selector, (1, 14), at row 24, column 3.
void DrawIndexLabel(State& s, int index, int mode);

}  // namespace veln
