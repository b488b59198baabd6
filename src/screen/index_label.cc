/*
 * Writes an index file's label with the cursor hidden, as a title centred by byte length or fitted
 * to 18 bytes for the selector.
 */
#include "screen/index_label.h"

#include "platform/sjis.h"
#include "store/index_file.h"

namespace veln {

void DrawIndexLabel(State& s, int index, int mode) {
  TextScreen& scr = s.screen();
  const std::string& label = IndexLabel(index);
  if (mode == 0) {
    scr.SetColour(7, 0);
    // (80 - L) / 2 rounded to the nearest whole number, halves upwards.
    int column = (kColumns - static_cast<int>(label.size()) + 1) / 2;
    // An 18-byte label starts at (80 - 18 + 1) / 2 = 31.
    scr.Locate(2, column);
    scr.ShowCursor(false);
    scr.Write(label);
  } else {
    scr.SetColour(1, 14);
    scr.Locate(24, 3);
    scr.ShowCursor(false);
    scr.Write(sjis::Fit(label, 18));
  }
}

}  // namespace veln
