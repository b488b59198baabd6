/*
 * Draws the list view: card lines as text, frame and rules on the graphics plane.
 */
#include <algorithm>

#include "listview/list_view.h"
#include "platform/sjis.h"

namespace veln {

// 18 + 14 + 47 bytes and a blank fill all 80 columns, so DrawList can write line after line after
// placing the cursor once.
std::string ListLine(const Card& card) {
  std::string line;
  line.reserve(kColumns);
  line += sjis::Fit(" " + card[kName], 18);
  line += sjis::Fit(" " + card[kTel], 14);
  line += sjis::Fit(" " + card[kAddress], 47);
  line += ' ';
  return line;
}

void DrawList(State& s, int top, int cursor) {
  TextScreen& scr = s.screen();
  int first = std::min(top, kLastListTop);
  scr.Locate(3, 1);
  for (int card = first; card < first + kListLines; ++card) {
    if (card == cursor) {
      scr.SetColour(0, 6);
    } else {
      scr.SetColour(7, 0);
    }
    scr.Write(ListLine(s.CardTable[static_cast<std::size_t>(card)]));
  }
}

void DrawListFrame(State& s) {
  GraphicsPlane& g = s.graphics();
  constexpr int kRight = kGraphicsWidth - 1;
  g.FilledBox(0, 32, kRight, 33, 15);
  g.FilledBox(0, 367, kRight, 368, 15);
  for (int y = 48; y <= 352; y += 16) g.Line(0, y, kRight, y, 7, 0xCCCC);
  g.FilledBox(0, 32, 1, 368, 15);
  g.FilledBox(638, 32, 639, 368, 15);
  // Column edges at 8 pixels a character: 18 × 8 = 144 and (18 + 14) × 8 = 256.
  g.Line(144, 32, 144, 368, 15);
  g.Line(256, 32, 256, 368, 15);
}

}  // namespace veln
