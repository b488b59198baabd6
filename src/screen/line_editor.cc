#include "screen/line_editor.h"

#include "platform/sjis.h"
#include "screen/key_reader.h"

namespace veln {

std::string LineEdit(State& s, int row, int column, int width, std::string_view text) {
  TextScreen& scr = s.screen();
  scr.SetColour(7, 0);
  scr.Locate(row, column);
  scr.Write(sjis::Fit(text, static_cast<std::size_t>(width)));

  // The text is left + right; the cursor stands before right's first character.
  std::string left;
  std::string right(sjis::TrimRight(text));
  std::string result;
  auto at_cursor = [&] { return column + static_cast<int>(left.size()); };

  for (;;) {
    scr.Locate(row, at_cursor());
    scr.ShowCursor(true);
    std::string typed = ReadKey(s);
    const std::string& name = s.KeyName;
    if (name == "RETURN") {
      result = left + right;
      break;
    }
    if (name == "ESC") {
      result = std::string(text);
      break;
    }
    if (name == "BS") {
      if (left.empty()) {
        Beep(s);
        continue;
      }
      left = std::string(sjis::AllButLast(left));
      right = std::string(sjis::TrimRight(right));
      scr.Locate(row, at_cursor());
      scr.Write(right);
      scr.Write("      ");
    } else if (name == "DEL") {
      std::size_t count = sjis::CharCount(right);
      if (count >= 2) {
        right = std::string(sjis::TrimRight(sjis::AllButFirst(right)));
        scr.Write(right);
        scr.Write("  ");
        scr.NewLine();
      } else if (count == 1) {
        right.clear();
        scr.Write("  ");
        scr.NewLine();
      }
    } else if (name == kRightName || name == kDownName) {
      if (static_cast<int>(left.size()) >= width - 1) {
        Beep(s);
        continue;
      }
      std::size_t count = sjis::CharCount(right);
      if (count >= 2) {
        left += sjis::FirstChar(right);
        right = std::string(sjis::TrimRight(sjis::AllButFirst(right)));
      } else if (count == 1) {
        left += sjis::FirstChar(right);
        right.assign(1, ' ');
      } else {
        left += ' ';
      }
    } else if (name == kLeftName || name == kUpName) {
      if (left.empty()) {
        Beep(s);
        continue;
      }
      right = std::string(sjis::LastChar(left)) + right;
      right = std::string(sjis::TrimRight(right));
      left = std::string(sjis::AllButLast(left));
    } else {
      if (static_cast<int>(left.size() + right.size() + typed.size()) > width) {
        Beep(s);
        continue;
      }
      left += typed;
      scr.Write(typed);
      scr.Write(right);
      scr.NewLine();
    }
  }
  scr.Locate(row, column);
  scr.ShowCursor(false);
  return result;
}

}  // namespace veln
