/*
 * Decodes terminal output one byte at a time and applies its effect to a grid of cells. Feed is a
 * state machine whose state, half-read sequence and half-read UTF-8 character are members, so
 * input may be split anywhere between calls. It hands characters to Put, control bytes to Control
 * and finished CSI sequences to Csi. These share a 0-based cursor, a pen holding the current
 * attributes, the scrolling region top_ to bottom_ (both inclusive) and a pending-wrap flag. At
 * and Row, through which tests read the grid, count from 1.
 */
#include "e2e/vt_screen.h"

#include <algorithm>
#include <cstdlib>

#include "platform/sjis.h"
#include "platform/terminal/renderer.h"

namespace veln::e2e {

namespace {

// An omitted parameter becomes -1, so "5;;7" gives {5, -1, 7}. Empty input gives {-1}; the result
// has at least one element, which lets Csi read a[0] unchecked.
std::vector<int> Numbers(std::string_view p) {
  std::vector<int> out;
  int cur = -1;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      cur = (cur < 0 ? 0 : cur * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      out.push_back(cur);
      cur = -1;
    }
  }
  out.push_back(cur);
  return out;
}

// Zero counts as omitted here, so "CSI 0 C" moves one column like "CSI C". Callers for which 0 has
// its own meaning read the vector directly.
int Arg(const std::vector<int>& a, std::size_t i, int def) {
  return (i < a.size() && a[i] > 0) ? a[i] : def;
}

// The DEC special graphics set, as ncurses draws lines with it.
char32_t LineDrawing(char32_t c) {
  switch (c) {
    case 'j':
      return 0x2518;
    case 'k':
      return 0x2510;
    case 'l':
      return 0x250C;
    case 'm':
      return 0x2514;
    case 'n':
      return 0x253C;
    case 'q':
      return 0x2500;
    case 't':
      return 0x251C;
    case 'u':
      return 0x2524;
    case 'v':
      return 0x2534;
    case 'w':
      return 0x252C;
    case 'x':
      return 0x2502;
    case 'a':
      return 0x2592;
    case '`':
      return 0x25C6;
    default:
      return c;
  }
}

}  // namespace

VtScreen::VtScreen(int rows, int columns, int ambiguous_width, Rep rep)
    : rows_(rows), columns_(columns), ambiguous_(ambiguous_width), rep_(rep) {
  grid_.assign(static_cast<std::size_t>(rows_ * columns_), VtCell{});
  // Without this the region would be the first row alone, and each line feed there would scroll
  // it.
  bottom_ = rows_ - 1;
}

void VtScreen::Resize(int rows, int columns) {
  std::vector<VtCell> g(static_cast<std::size_t>(rows * columns), VtCell{});
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(columns, columns_); ++c)
      g[static_cast<std::size_t>(r * columns + c)] =
          grid_[static_cast<std::size_t>(r * columns_ + c)];
  grid_ = std::move(g);
  rows_ = rows;
  columns_ = columns;
  // The margins were counted in the old rows, so the region goes back to the whole screen.
  top_ = 0;
  bottom_ = rows_ - 1;
  row_ = std::min(row_, rows_ - 1);
  col_ = std::min(col_, columns_ - 1);
  pending_wrap_ = false;
}

// Nothing checks the range: row must be 1 to rows_ and column 1 to columns_. The reference does
// not outlive a Resize, which replaces the grid.
const VtCell& VtScreen::At(int row, int column) const {
  return grid_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

std::string VtScreen::Row(int row) const {
  std::string out;
  // The second cell of a wide character holds an empty string, so the character is added once and
  // the result may have fewer characters than columns_.
  for (int c = 1; c <= columns_; ++c) out += At(row, c).ch;
  return out;
}

std::string VtScreen::Text() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    if (r > 1) out += '\n';
    out += Row(r);
  }
  return out;
}

int VtScreen::Width(char32_t c) const {
  if (c < 0x300) return 1;
  if ((c >= 0x300 && c <= 0x36F) || c == 0x200B) return 0;
  if (terminal::IsWide(c)) return 2;
  if (terminal::IsAmbiguousWidth(c)) return ambiguous_;
  if (c >= 0x1F300 && c <= 0x1FAFF) return 2;
  return 1;
}

// Only the background comes from the pen. The rest are VtCell's defaults, so erased cells hold a
// space without underline or reverse.
VtCell VtScreen::Blank() const {
  VtCell b;
  b.bg = pen_.bg;  // erased with the current background, as with bce
  b.bg_bright = pen_.bg_bright;
  return b;
}

// Both ends are inclusive and clamped to the row, so callers may pass a `to` past the edge. The
// row itself is not checked.
void VtScreen::ClearCells(int row, int from, int to) {
  for (int c = std::max(0, from); c <= std::min(columns_ - 1, to); ++c) Cell(row, c) = Blank();
}

// Rows are copied from the top down, so each one is read before it is overwritten. Rows outside
// top to bottom stay as they are.
void VtScreen::ScrollUp(int top, int bottom, int n) {
  for (int k = 0; k < n; ++k) {
    for (int r = top; r < bottom; ++r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = Cell(r + 1, c);
    ClearCells(bottom, 0, columns_ - 1);
  }
}

// Copies from the bottom up, the reverse of ScrollUp; going downwards would spread the top row
// over the whole region.
void VtScreen::ScrollDown(int top, int bottom, int n) {
  for (int k = 0; k < n; ++k) {
    for (int r = bottom; r > top; --r)
      for (int c = 0; c < columns_; ++c) Cell(r, c) = Cell(r - 1, c);
    ClearCells(top, 0, columns_ - 1);
  }
}

// The column is kept. Only a cursor exactly on the bottom margin scrolls; one below the region
// moves down and stops at the last row.
void VtScreen::LineFeed() {
  if (row_ == bottom_)
    ScrollUp(top_, bottom_, 1);
  else if (row_ < rows_ - 1)
    ++row_;
}

void VtScreen::Put(char32_t c) {
  if (line_drawing_) c = LineDrawing(c);
  int w = Width(c);
  // Leaving before the wrap check means a combining mark after a full row neither moves the cursor
  // nor scrolls.
  if (w == 0) return;
  // The wrap is put off until another character arrives. On 80 columns, writing column 79 leaves
  // the cursor there, and the next character starts the next row. This lets a program fill the
  // bottom right cell without scrolling.
  if (pending_wrap_) {
    pending_wrap_ = false;
    col_ = 0;
    LineFeed();
  }
  // A wide character cannot be split over two rows, so the last cell is blanked and the character
  // goes to the next row. With autowrap off it is dropped.
  if (w == 2 && col_ == columns_ - 1) {
    if (!autowrap_) return;
    Cell(row_, col_) = Blank();
    col_ = 0;
    LineFeed();
  }
  // Overwriting half of a wide character clears the other half.
  auto unpair = [&](int col) {
    if (col < 0 || col >= columns_) return;
    VtCell& x = Cell(row_, col);
    if (x.wide && col + 1 < columns_) Cell(row_, col + 1) = Blank();
    if (x.ch.empty() && col > 0) Cell(row_, col - 1) = Blank();
  };
  // This must come before the new cell is stored, because it looks at what the old cells held. A
  // wide character covers two cells, and either may hold half of another.
  unpair(col_);
  if (w == 2) unpair(col_ + 1);
  VtCell cell = pen_;
  cell.ch.clear();
  sjis::AppendUtf8(cell.ch, c);
  cell.wide = w == 2;
  Cell(row_, col_) = cell;
  if (w == 2) {
    // The pen's attributes go on both halves, so the background has no gap. The empty text marks
    // the second half for Row and for the overwrite check above.
    VtCell second = pen_;
    second.ch.clear();
    Cell(row_, col_ + 1) = second;
  }
  // Kept after the line-drawing mapping, so REP repeats the drawn line even if the set has been
  // switched back since.
  last_ = c;
  col_ += w;
  if (col_ >= columns_) {
    col_ = columns_ - 1;
    if (autowrap_) pending_wrap_ = true;
  }
}

void VtScreen::Control(char c) {
  switch (c) {
    case '\r':
      col_ = 0;
      pending_wrap_ = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      LineFeed();
      pending_wrap_ = false;
      break;
    case '\b':
      if (col_ > 0) --col_;
      pending_wrap_ = false;
      break;
    case '\t':
      // Tab stops are fixed at every eighth column: from column 5, (5 / 8 + 1) * 8 gives 8, and
      // from 8 it gives 16.
      col_ = std::min(columns_ - 1, (col_ / 8 + 1) * 8);
      break;
    case '\a':
      ++bells_;
      break;
    case 0x0E:
      line_drawing_ = true;
      break;
    case 0x0F:
      line_drawing_ = false;
      break;
    default:
      break;
  }
}

void VtScreen::Csi(std::string_view params, char intermediate, char f) {
  bool priv = !params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '=');
  std::vector<int> a = Numbers(priv ? params.substr(1) : params);
  int n = Arg(a, 0, 1);
  // An intermediate byte makes it a different command with the same final byte, so it must not
  // reach the switch.
  if (intermediate) return;
  // If the flag outlived a cursor move, the next Put would jump to the start of the following row
  // instead of writing at the new position.
  pending_wrap_ = false;
  switch (f) {
    case 'H':
    case 'f':
      row_ = std::clamp(Arg(a, 0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(Arg(a, 1, 1) - 1, 0, columns_ - 1);
      break;
    case 'G':
    case '`':
      col_ = std::clamp(n - 1, 0, columns_ - 1);
      break;
    case 'd':
      row_ = std::clamp(n - 1, 0, rows_ - 1);
      break;
    case 'A':
      row_ = std::max(row_ == top_ ? top_ : 0, row_ - n);
      break;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + n);
      break;
    case 'C':
      col_ = std::min(columns_ - 1, col_ + n);
      break;
    case 'D':
      col_ = std::max(0, col_ - n);
      break;
    case 'E':
      row_ = std::min(rows_ - 1, row_ + n);
      col_ = 0;
      break;
    case 'F':
      row_ = std::max(0, row_ - n);
      col_ = 0;
      break;
    case 'J': {
      // Mode 0 is a real choice here, from the cursor to the end, so the raw value is read and
      // only an omitted one is replaced.
      int mode = a[0] < 0 ? 0 : a[0];
      if (mode == 0) {
        ClearCells(row_, col_, columns_ - 1);
        for (int r = row_ + 1; r < rows_; ++r) ClearCells(r, 0, columns_ - 1);
      } else if (mode == 1) {
        ClearCells(row_, 0, col_);
        for (int r = 0; r < row_; ++r) ClearCells(r, 0, columns_ - 1);
      } else {
        for (int r = 0; r < rows_; ++r) ClearCells(r, 0, columns_ - 1);
      }
      break;
    }
    case 'K': {
      int mode = a[0] < 0 ? 0 : a[0];
      if (mode == 0)
        ClearCells(row_, col_, columns_ - 1);
      else if (mode == 1)
        ClearCells(row_, 0, col_);
      else
        ClearCells(row_, 0, columns_ - 1);
      break;
    }
    case 'X':
      ClearCells(row_, col_, col_ + n - 1);
      break;
    case 'P':
      // Goes left to right so that source cells are still unchanged. With 10 columns, the cursor
      // at 2 and n = 3, cells 2 to 6 take 5 to 9, and 7 to 9 become blank.
      for (int c = col_; c < columns_; ++c)
        Cell(row_, c) = c + n < columns_ ? Cell(row_, c + n) : Blank();
      break;
    case '@':
      // Goes right to left for the same reason; cells pushed past the right edge are lost.
      for (int c = columns_ - 1; c >= col_; --c)
        Cell(row_, c) = c - n >= col_ ? Cell(row_, c - n) : Blank();
      break;
    case 'L':
      // Inserting lines is a scroll of the part of the region from the cursor's row down. With the
      // cursor outside the region nothing happens.
      if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, n);
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, n);
      break;
    case 'S':
      ScrollUp(top_, bottom_, n);
      break;
    case 'T':
      ScrollDown(top_, bottom_, n);
      break;
    case 'b':
      if (rep_ == Rep::kRepeats) {
        for (int k = 0; k < n; ++k) Put(last_);
      } else if (rep_ == Rep::kPrinted) {
        for (char c : params) Put(static_cast<unsigned char>(c));
        Put('b');
      }
      break;
    case 'r':
      top_ = std::clamp(Arg(a, 0, 1) - 1, 0, rows_ - 1);
      bottom_ = std::clamp(Arg(a, 1, rows_) - 1, 0, rows_ - 1);
      // A region needs at least two rows; "CSI 5;5r" therefore selects the whole screen.
      if (top_ >= bottom_) {
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = 0;
      col_ = 0;
      break;
    case 'n':
      // Calling an empty std::function would throw, so a test that sets no reply gets no report.
      // Row 4, column 9 inside is reported as "5;10".
      if (!priv && n == 6 && reply)
        reply("\x1B[" + std::to_string(row_ + 1) + ";" + std::to_string(col_ + 1) + "R");
      break;
    case 'h':
    case 'l': {
      bool on = f == 'h';
      if (!priv) break;
      for (int m : a) {
        if (m == 1) application_cursor_ = on;
        if (m == 7) autowrap_ = on;
        if (m == 25) cursor_visible_ = on;
        if (m == 2004) bracketed_paste_ = on;
        // Both screens share the one grid, so switching in either direction blanks it.
        if (m == 1049 || m == 47 || m == 1047) {
          alternate_ = on;
          for (int r = 0; r < rows_; ++r) ClearCells(r, 0, columns_ - 1);
        }
      }
      break;
    }
    case 'm': {
      if (a.size() == 1 && a[0] < 0) a[0] = 0;
      // Parameters act from left to right on the pen, which affects only cells written or erased
      // later.
      for (std::size_t i = 0; i < a.size(); ++i) {
        int p = a[i] < 0 ? 0 : a[i];
        if (p == 0) {
          pen_ = VtCell{};
        } else if (p == 1) {
          pen_.bright = true;
        } else if (p == 4) {
          pen_.underline = true;
        } else if (p == 7) {
          pen_.reverse = true;
        } else if (p == 22) {
          pen_.bright = false;
        } else if (p == 24) {
          pen_.underline = false;
        } else if (p == 27) {
          pen_.reverse = false;
        } else if (p == 53) {
          pen_.overline = true;
        } else if (p == 55) {
          pen_.overline = false;
        } else if (p >= 30 && p <= 37) {
          pen_.fg = static_cast<std::uint8_t>(p - 30);
          pen_.bright = false;  // 90-97 are colours of their own
        } else if (p == 39) {
          // 9 is the default colour, outside the 0 to 7 of the palette, and matches VtCell's
          // initial value.
          pen_.fg = 9;
          pen_.bright = false;
        } else if (p >= 40 && p <= 47) {
          pen_.bg = static_cast<std::uint8_t>(p - 40);
          pen_.bg_bright = false;
        } else if (p == 49) {
          pen_.bg = 9;
          pen_.bg_bright = false;
        } else if (p >= 100 && p <= 107) {
          pen_.bg = static_cast<std::uint8_t>(p - 100);
          pen_.bg_bright = true;
        } else if (p >= 90 && p <= 97) {
          // Stored as the base colour plus bright, so 91 leaves the same pen as "31;1".
          pen_.fg = static_cast<std::uint8_t>(p - 90);
          pen_.bright = true;
        } else if (p == 38 || p == 48) {
          // Extended colours are not stored, but their arguments must be skipped or they would act
          // as attributes. In "38;5;1;4" the jump passes over 5 and 1, and only 4 (underline)
          // applies.
          i += (i + 1 < a.size() && a[i + 1] == 5) ? 2 : 4;
        }
      }
      break;
    }
    default:
      break;
  }
}

void VtScreen::Feed(std::string_view bytes) {
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kGround:
        if (!utf8_.empty() || b >= 0x80) {
          utf8_ += ch;
          std::size_t pos = 0;
          bool complete = true;
          char32_t c = sjis::NextUtf8(utf8_, pos, &complete);
          // The bytes so far stay in utf8_, and the next byte, perhaps from a later Feed, is added
          // to them.
          if (!complete) continue;
          utf8_.erase(0, pos);
          Put(c);
          if (!utf8_.empty()) utf8_.clear();
        } else if (b == 0x1B) {
          state_ = State::kEsc;
          seq_.clear();
        } else if (b < 0x20 || b == 0x7F) {
          Control(ch);
        } else {
          Put(b);
        }
        break;
      case State::kEsc:
        if (ch == '[') {
          state_ = State::kCsi;
        } else if (ch == ']') {
          state_ = State::kOsc;
        } else if (ch == 'P' || ch == '_' || ch == '^') {
          state_ = State::kDcs;
        } else if (ch == '(' || ch == ')' || ch == '*' || ch == '+') {
          // Remembers which set is being chosen, as the next byte names the character set and must
          // not be printed.
          seq_ = ch;
          state_ = State::kCharset;
        } else {
          state_ = State::kGround;
          if (ch == '7') {
            // Only the position is saved; the pen and the line-drawing state are not.
            saved_row_ = row_;
            saved_col_ = col_;
          } else if (ch == '8') {
            row_ = saved_row_;
            col_ = saved_col_;
          } else if (ch == 'M') {
            // The mirror of LineFeed: scrolls down at the top margin, otherwise moves up until the
            // first row.
            if (row_ == top_)
              ScrollDown(top_, bottom_, 1);
            else if (row_ > 0)
              --row_;
          } else if (ch == 'D') {
            LineFeed();
          } else if (ch == 'E') {
            col_ = 0;
            LineFeed();
          } else if (ch == 'c') {
            *this = VtScreen(rows_, columns_, ambiguous_, rep_);
          }
        }
        break;
      case State::kCharset:
        // Only the set chosen with "(" matters here: '0' turns line drawing on and any other byte
        // turns it off.
        if (seq_ == "(") line_drawing_ = ch == '0';
        state_ = State::kGround;
        break;
      case State::kCsi:
        // A byte from 0x40 to 0x7E ends the sequence. What was collected is then split, so "2 "
        // before a final 'q' gives the parameter "2" and a space as intermediate.
        if (b >= 0x40 && b <= 0x7E) {
          char inter = 0;
          std::string params;
          for (char p : seq_) {
            if (p >= 0x20 && p <= 0x2F)
              inter = p;
            else
              params += p;
          }
          Csi(params, inter, ch);
          state_ = State::kGround;
        } else {
          seq_ += ch;
        }
        break;
      case State::kOsc:
        // The text of an OSC is dropped. It ends at BEL or at ESC and a backslash, whereas the DCS
        // state below ends only at the latter.
        if (b == 0x07)
          state_ = State::kGround;
        else if (b == 0x1B)
          state_ = State::kOscEsc;
        break;
      case State::kOscEsc:
        state_ = ch == '\\' ? State::kGround : State::kOsc;
        break;
      case State::kDcs:
        if (b == 0x1B) state_ = State::kDcsEsc;
        break;
      case State::kDcsEsc:
        state_ = ch == '\\' ? State::kGround : State::kDcs;
        break;
    }
  }
}

}  // namespace veln::e2e
