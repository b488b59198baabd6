// F7 cuts the current card, F8 copies it, F9 pastes in front of it. The
// current card is the active view's; a cut or a paste redraws that view
// and leaves the selection where it was. A paste that would push a card
// 64 holding anything off the end asks first on the guide lines (Y
// pastes, any other key cancels).
#pragma once

#include <string>

#include "book/state.h"

namespace veln {

// F7, F8 or F9 by KeyName: runs the command and returns true; any other key false.
bool ClipboardKey(State& s, const std::string& key_name);

}  // namespace veln
