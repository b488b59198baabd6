// The one-line editor: card fields, the search string, the data directory.
//
// It always inserts, moves by whole characters (a double-byte character is
// never split), limits the text to the area's width in bytes, and ends on
// RETURN (the edited text) or ESC (the text it was given). KeyName tells
// the caller which. While it runs, a paste from the terminal is typed text
// (its line ends already left out): what does not fit is refused with one
// bell for the whole paste.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

std::string LineEdit(State& s, int row, int column, int width, std::string_view text);

}  // namespace veln
