// The list view: one line per card, 21 lines at a time, in a ruled frame
// on the graphics plane.
#pragma once

#include <string>

#include "book/state.h"

namespace veln {

inline constexpr int kListLines = 21;
inline constexpr int kLastListTop = 43;

// Runs the list until RETURN or ESC; leaves TopCard at the cursor's card.
// S runs `search`, the command the shell hands in.
void ListView(State& s, void (&search)(State&));
// The 21 list lines from card `top` (at most 43), the `cursor` card highlighted.
void DrawList(State& s, int top, int cursor);
// The ruled frame on the graphics plane.
void DrawListFrame(State& s);
// The list view as the commands see it: the current card is ListCursor; a
// hit takes the cursor, with the first line at most card 44.
const View& ListViewSeam();
// The 80 bytes of one card's list line.
std::string ListLine(const Card& card);

}  // namespace veln
