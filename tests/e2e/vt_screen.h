// A small terminal emulator for tests: it takes the bytes a program writes
// to its terminal and keeps the grid of cells a terminal would show.
//
// It knows what full-screen programs send to an xterm-like terminal
// (cursor moves, erasing, scrolling regions, SGR colours, the DEC line
// drawing set, autowrap, the alternate screen) and answers the cursor
// position request CSI 6n through `reply`. East Asian wide characters take
// two cells; ambiguous ones take `ambiguous_width` cells, as a terminal
// configured for CJK would give them. REP (CSI n b) repeats the last
// character, or, playing a terminal without it, is ignored or shown as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::e2e {

struct VtCell {
  std::string ch = " ";  // UTF-8; empty in the second cell of a wide character
  bool wide = false;     // the first cell of a character two cells wide
  std::uint8_t fg = 9, bg = 9;
  bool reverse = false, underline = false, overline = false, bright = false;
  bool bg_bright = false;  // bg 100-107
};

// What the emulated terminal makes of REP (CSI n b).
enum class Rep {
  kRepeats,  // repeats the last character n times, as xterm does
  kIgnored,  // drops the sequence, as a parser that does not know it
  kPrinted,  // shows its parameters and final byte as text ("8b")
};

class VtScreen {
 public:
  VtScreen(int rows, int columns, int ambiguous_width = 1, Rep rep = Rep::kRepeats);

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // 1-based, as the program under test counts.
  const VtCell& At(int row, int column) const;
  // The row's characters (wide characters once), trailing blanks kept.
  std::string Row(int row) const;
  // The whole screen, rows joined by "\n".
  std::string Text() const;
  // Columns the row's characters occupy, counted cell by cell.
  int CursorRow() const { return row_ + 1; }
  int CursorColumn() const { return col_ + 1; }
  bool CursorVisible() const { return cursor_visible_; }
  bool AlternateScreen() const { return alternate_; }
  int Bells() const { return bells_; }
  // The cursor keys' application mode (DECCKM), set by the program.
  bool ApplicationCursorKeys() const { return application_cursor_; }
  // Bracketed paste (mode 2004), set by the program.
  bool BracketedPaste() const { return bracketed_paste_; }

  // Called with the bytes a terminal sends back (the cursor position report).
  std::function<void(const std::string&)> reply;

 private:
  void Put(char32_t c);
  void Control(char c);
  void Csi(std::string_view params, char intermediate, char final_byte);
  void LineFeed();
  void ScrollUp(int top, int bottom, int n);
  void ScrollDown(int top, int bottom, int n);
  void ClearCells(int row, int from, int to);
  VtCell Blank() const;
  VtCell& Cell(int row, int column) {
    return grid_[static_cast<std::size_t>(row * columns_ + column)];
  }
  int Width(char32_t c) const;

  int rows_, columns_, ambiguous_;
  Rep rep_;
  std::vector<VtCell> grid_;
  int row_ = 0, col_ = 0;
  bool pending_wrap_ = false;
  bool autowrap_ = true;
  bool cursor_visible_ = true;
  bool alternate_ = false;
  bool application_cursor_ = false;
  bool bracketed_paste_ = false;
  bool line_drawing_ = false;
  int top_ = 0, bottom_ = 0;
  int saved_row_ = 0, saved_col_ = 0;
  VtCell pen_;
  int bells_ = 0;
  char32_t last_ = ' ';
  // Parser state.
  enum class State {
    kGround,
    kEsc,
    kCsi,
    kOsc,
    kOscEsc,
    kCharset,
    kDcs,
    kDcsEsc
  } state_ = State::kGround;
  std::string seq_;
  std::string utf8_;
};

}  // namespace veln::e2e
