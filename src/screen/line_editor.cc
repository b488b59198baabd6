#include "screen/line_editor.h"

#include "platform/sjis.h"
#include "screen/key_reader.h"

namespace veln {

namespace {

// The text being edited is left + right; the cursor stands before right's
// first character. Each key's step writes what it changes on the row and
// says whether it could act (a key that cannot rings the bell).
class Line {
 public:
  Line(TextScreen& scr, int row, int column, int width, std::string_view text)
      : scr_(scr), row_(row), column_(column), width_(width), right_(sjis::TrimRight(text)) {}

  std::string Text() const { return left_ + right_; }
  void PlaceCursor() { scr_.Locate(row_, column_ + static_cast<int>(left_.size())); }

  bool BackSpace() {
    if (left_.empty()) return false;
    left_ = std::string(sjis::AllButLast(left_));
    right_ = std::string(sjis::TrimRight(right_));
    PlaceCursor();
    scr_.Write(right_);
    scr_.Write("      ");
    return true;
  }

  void Delete() {
    std::size_t count = sjis::CharCount(right_);
    if (count == 0) return;
    right_ = count >= 2 ? std::string(sjis::TrimRight(sjis::AllButFirst(right_))) : std::string();
    scr_.Write(right_);
    scr_.Write("  ");
    scr_.NewLine();
  }

  bool Right() {
    // The cursor never leaves the area: it may step over the character
    // under it (or the blank past the end) only if one column is left
    // after it, so the text with the blank a step past the end leaves
    // stays within the width.
    std::size_t step = right_.empty() ? 1 : sjis::FirstChar(right_).size();
    if (static_cast<int>(left_.size() + step) > width_ - 1) return false;
    std::size_t count = sjis::CharCount(right_);
    if (count >= 2) {
      left_ += sjis::FirstChar(right_);
      right_ = std::string(sjis::TrimRight(sjis::AllButFirst(right_)));
    } else if (count == 1) {
      left_ += sjis::FirstChar(right_);
      right_.assign(1, ' ');
    } else {
      left_ += ' ';
    }
    return true;
  }

  bool Left() {
    if (left_.empty()) return false;
    right_ = std::string(sjis::TrimRight(std::string(sjis::LastChar(left_)) + right_));
    left_ = std::string(sjis::AllButLast(left_));
    return true;
  }

  // A pasted text, as if typed character by character: up to the first
  // that does not fit. False when anything was refused (that one and the
  // rest, or a character the machine cannot hold), for one bell.
  bool Paste(std::string_view text) {
    std::string taken;
    bool refused = false;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = sjis::CharBytes(text, i);
      if (text[i] == keys::kRefusedByte) {
        refused = true;
      } else if (left_.size() + taken.size() + n + right_.size() <=
                 static_cast<std::size_t>(width_)) {
        taken.append(text.substr(i, n));
      } else {
        refused = true;
        break;
      }
      i += n;
    }
    if (!taken.empty()) Type(taken);
    return !refused;
  }

  bool Type(const std::string& typed) {
    if (static_cast<int>(left_.size() + right_.size() + typed.size()) > width_) return false;
    left_ += typed;
    scr_.Write(typed);
    scr_.Write(right_);
    scr_.NewLine();
    return true;
  }

 private:
  TextScreen& scr_;
  int row_, column_, width_;
  std::string left_;
  std::string right_;
};

}  // namespace

std::string LineEdit(State& s, int row, int column, int width, std::string_view text) {
  TextScreen& scr = s.screen();
  scr.SetColour(7, 0);
  scr.Locate(row, column);
  scr.Write(sjis::Fit(text, static_cast<std::size_t>(width)));

  Line line(scr, row, column, width, text);
  // A paste is typed text here, and nowhere else.
  class AcceptingPastes {
   public:
    explicit AcceptingPastes(Keyboard& k) : k_(k) { k_.AcceptPastes(true); }
    ~AcceptingPastes() { k_.AcceptPastes(false); }
    AcceptingPastes(const AcceptingPastes&) = delete;
    AcceptingPastes& operator=(const AcceptingPastes&) = delete;

   private:
    Keyboard& k_;
  } pastes(s.machine.keyboard);
  std::string result;
  for (;;) {
    line.PlaceCursor();
    scr.ShowCursor(true);
    std::string typed = ReadKey(s);
    const std::string& name = s.KeyName;
    bool acted = true;
    if (name == "RETURN") {
      result = line.Text();
      break;
    } else if (name == "ESC") {
      result = std::string(text);
      break;
    } else if (name == "BS") {
      acted = line.BackSpace();
    } else if (name == "DEL") {
      line.Delete();
    } else if (name == kRightName || name == kDownName) {
      acted = line.Right();
    } else if (name == kLeftName || name == kUpName) {
      acted = line.Left();
    } else if (name == kPasteName) {
      acted = line.Paste(typed);
    } else {
      acted = line.Type(typed);
    }
    if (!acted) Beep(s);
  }
  scr.Locate(row, column);
  scr.ShowCursor(false);
  return result;
}

}  // namespace veln
