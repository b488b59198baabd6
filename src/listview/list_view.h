// The list view: one line per card, 21 lines at a time, in a ruled frame
// on the graphics plane.
#pragma once

#include <string>

#include "shell/state.h"

namespace veln {

inline constexpr int kListLines = 21;
inline constexpr int kLastListTop = 43;

// Runs the list until RETURN or ESC; leaves TopCard at the cursor's card.
void ListView(State& s);
// The 21 list lines from card `top` (at most 43), the `cursor` card highlighted.
void DrawList(State& s, int top, int cursor);
// The ruled frame on the graphics plane.
void DrawListFrame(State& s);
// The 80 bytes of one card's list line.
std::string ListLine(const Card& card);

}  // namespace veln
