// The machine's text screen: 25 rows of 80 cells, each one Shift-JIS byte
// and a colour pair, with a cursor and a current colour.
//
// Rows and columns count from 1, as the address book names them. A
// double-byte character is two cells holding its lead and trail byte; each
// cell remembers whether its byte was written as one half of a character,
// so that a half whose partner was written over later begins nothing,
// whatever byte comes to stand beside it. Writing moves right and
// continues at column 1 of the next row past column 80; writing column 80 of
// row 25 does not scroll, only a line break there (or a further character)
// does. Backends render from this model; nothing here knows a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace veln {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// (foreground, background): 0-7 black, blue, green, cyan, red, magenta,
// yellow, white; foreground 8-15 act as 0-7. With a non-zero background the
// cell is shown reversed in the background colour.
struct Colour {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// How a cell's byte was written: on its own, or as the first or the second
// half of a double-byte character written in one piece.
enum class Half : std::uint8_t { kNone, kFirst, kSecond };

struct Cell {
  char byte = ' ';
  Colour colour;
  Half half = Half::kNone;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class TextScreen {
 public:
  TextScreen() { Clear(); }

  void Clear();
  void Locate(int row, int column);
  void SetColour(int fg, int bg);
  void ShowCursor(bool visible) { cursor_visible_ = visible; }
  // Writes bytes at the cursor in the current colour. Control bytes are
  // stored as they are (a backend shows them as blanks).
  void Write(std::string_view bytes);
  // Moves to column 1 of the next row; on row 25 the text scrolls up one row.
  void NewLine();

  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  bool CursorVisible() const { return cursor_visible_; }
  Colour CurrentColour() const { return colour_; }

  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }
  // True where the cell and the one to its right hold the two halves of one
  // character, written together and both still there.
  bool StartsCharacter(int row, int column) const {
    return column < kColumns && At(row, column).half == Half::kFirst &&
           At(row, column + 1).half == Half::kSecond;
  }
  // The bytes of one row, 80 of them.
  std::string RowBytes(int row) const;
  // Bumped by every change, so a renderer can tell at once that nothing changed.
  std::uint64_t Generation() const { return generation_; }
  // The generation of the last change to a row's cells (1-25), so that a
  // renderer need look only at the rows changed since it last drew.
  std::uint64_t RowGeneration(int row) const {
    return row_generation_[static_cast<std::size_t>(row - 1)];
  }

  friend bool operator==(const TextScreen&, const TextScreen&) = default;

 private:
  static std::size_t Index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void ScrollUp();

  std::array<Cell, kRows * kColumns> cells_{};
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;  // column 80 of row 25 was written
  bool cursor_visible_ = false;
  Colour colour_{};
  std::uint64_t generation_ = 0;
  std::array<std::uint64_t, kRows> row_generation_{};
};

}  // namespace veln
