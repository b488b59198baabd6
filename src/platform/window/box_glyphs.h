// The box-drawing characters U+2500-U+254B as 16x16 glyphs drawn from their
// shapes, so that frames join from cell to cell.
//
// Every line runs through the centre of the cell: a light line is one dot
// wide (row or column 7), a heavy one two (7 and 8). An arm reaches the
// cell's edge on its side and, at the centre, exactly the far edge of the
// strokes that cross it, so corners and branches close without a nub. The
// dashed lines keep the same centre with gaps. These are the frame
// characters of the machine's NEC row (Shift-JIS 0x86A2 onward) and the
// JIS row (0x849F onward) alike.
#pragma once

#include "platform/window/unifont.h"

namespace veln::window {

inline bool IsBoxDrawing(char32_t c) { return c >= 0x2500 && c <= 0x254B; }

// The glyph of a box-drawing character (IsBoxDrawing must hold).
Glyph BoxGlyph(char32_t c);

}  // namespace veln::window
