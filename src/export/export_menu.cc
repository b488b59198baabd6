#include <string>

#include "export/export.h"
#include "screen/guide.h"
#include "screen/key_reader.h"

namespace veln {

void ExportMenu(State& s) {
  ShowGuide(s, 8);
  for (;;) {
    std::string text = ReadKey(s);
    if (text == "1") {
      ExportList(s);
      return;
    }
    if (text == "2") {
      ExportCsv(s);
      return;
    }
    // Not named on the guide line, but it works all the same.
    if (text == "3") {
      ExportAddressText(s);
      return;
    }
    if (s.KeyName == "ESC") {
      // Only row 25 is blanked; the card view redraws its guide afterwards.
      TextScreen& scr = s.screen();
      scr.SetColour(0, 0);
      scr.Locate(25, 1);
      scr.Write(std::string(kColumns, ' '));
      return;
    }
  }
}

}  // namespace veln
