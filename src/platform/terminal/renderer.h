// Draws the machine's screen on a terminal: the bytes that bring the
// terminal from the frame it shows to the machine's current screen.
//
// A pure class: it keeps its own copy of what the terminal shows and
// returns output bytes; writing them is the console's business. Only cells
// that changed are written, with one cursor move per run of changed cells
// (a short gap of unchanged cells is rewritten when that is cheaper than a
// move) and a colour change only where the colour changes. Where the
// terminal has REP, a run of blanks is one blank and a repeat of it.
//
// Widths: every double-byte character takes two columns, every single byte
// one. East Asian "ambiguous" characters (box drawing, arrows, Greek) are
// one column in some terminals and two in others; `ambiguous_width` says
// which. Where the terminal gives such a character one column, a second
// glyph fills the other: for a box-drawing character the line that leaves
// it to the right (so frames stay unbroken), else a blank. After a run of
// ambiguous characters the cursor is set to an absolute column, so a
// terminal that disagrees cannot shift the rest of the row. A character is
// drawn only where the text screen holds both its halves as written
// together; a half alone (a byte-wise cut, or a half whose partner was
// written over) is shown as a blank.
//
// Colours: the machine's screen is black with seven colours, and so is
// the terminal's, whatever its own colours: a cell with background 0 shows
// its foreground colour on black, any other background is that colour
// behind black text.
//
// The graphics plane is approximated under the text without changing it:
// a cell mostly covered by a filled area takes that colour as background;
// a horizontal line along its top is an overline, along its bottom an
// underline (a vertical line crossing those dot lines is neither); a
// line along its left or right edge is drawn as a thin bar where the cell
// holds a blank: an eighth block where ambiguous characters take one
// column, a '|' (one column in every terminal and every font) where they
// take two. A blank on the machine's black carrying a line
// takes the line's colour; text, and a cell in reverse, keep their own
// (terminals draw the lines in the text's colour).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/graphics_plane.h"
#include "platform/terminal/charset.h"
#include "platform/text_screen.h"

namespace veln::terminal {

struct RenderOptions {
  int ambiguous_width = 1;  // 1 or 2
  Charset charset = Charset::kUtf8;
  bool colour = true;  // false: monochrome, reverse only
  // The terminal repeats the last character (REP, CSI n b): runs of blanks
  // are sent as one blank and a repeat.
  bool repeat = false;
  // Erasing fills cells with the current background colour (bce), so the
  // machine's black background can be erased rather than written.
  bool bce = true;
  // The terminal scrolls a region of rows (DECSTBM, CSI top ; bottom r):
  // rows that moved together (the list view's scroll) are scrolled there
  // rather than written again; by a count (CSI n S, CSI n T) where
  // `scroll_count`, else a line at a time (LF at the bottom, ESC M at the top).
  bool scroll = false;
  bool scroll_count = false;
};

// What one terminal cell shows. With colours every cell names its colours
// (the terminal's own default ones, black on white or white on black as
// the user set them, are never used); without, reverse video is all.
// Seven bytes, every one of them a member: two compare as one word.
struct Attr {
  std::uint8_t fg = 9;  // ANSI colour 0-7, 9 the terminal's default
  std::uint8_t bg = 9;
  bool reverse = false;    // only without colours
  bool bright = false;     // fg 90-97
  bool bg_bright = false;  // bg 100-107
  bool underline = false;
  bool overline = false;
  // Compared in place: two overlapping words of each, where a copy of its
  // seven bytes into one word would be stored in parts and read whole,
  // which the processor cannot forward.
  friend bool operator==(const Attr& a, const Attr& b) {
    return __builtin_memcmp(&a, &b, sizeof a) == 0;
  }
};
static_assert(sizeof(Attr) == 7);

// The output bytes of one glyph, kept in place (a frame has 2000 of them).
// The longest is six bytes: a box-drawing character in UTF-8 and the line
// that carries it on into its second column. The bytes past its size are
// always zero.
class GlyphText {
 public:
  static constexpr std::size_t kCapacity = 6;
  GlyphText() = default;
  GlyphText(std::string_view s) { *this = s; }  // NOLINT: a text is its bytes
  explicit GlyphText(char c) : data_{c}, size_(1) {}
  GlyphText& operator=(std::string_view s) {
    clear();
    return *this += s;
  }
  // Bytes past the capacity are dropped; no glyph has that many.
  GlyphText& operator+=(std::string_view s) {
    for (char c : s)
      if (size_ < kCapacity) data_[size_++] = c;
    return *this;
  }
  GlyphText& operator+=(char c) { return *this += std::string_view(&c, 1); }
  std::string_view view() const { return std::string_view(data_, size_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { *this = GlyphText{}; }
  friend bool operator==(const GlyphText& a, const GlyphText& b) {
    return __builtin_memcmp(&a, &b, sizeof a) == 0;
  }
  friend bool operator==(const GlyphText& a, std::string_view b) { return a.view() == b; }

 private:
  char data_[kCapacity] = {};
  std::uint8_t size_ = 0;
};
static_assert(sizeof(GlyphText) == 7);

// Sixteen bytes, every one a member, on an 8-byte boundary: a frame's
// glyphs are copied and compared two words at a time.
struct alignas(8) Glyph {
  GlyphText text;          // output bytes; empty in the second cell of a wide glyph
  Attr attr;
  std::uint8_t width = 1;  // cells covered: 1, 2, or 0 for the second cell
  bool ambiguous = false;  // the terminal may not agree on its width
  friend bool operator==(const Glyph& a, const Glyph& b) {
    std::uint64_t x[2], y[2];
    __builtin_memcpy(x, &a, sizeof x);
    __builtin_memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  }
};
static_assert(sizeof(Glyph) == 16);

using Frame = std::array<Glyph, kRows * kColumns>;

class Renderer {
 public:
  explicit Renderer(RenderOptions options = {});

  // The bytes to send; empty when the terminal already shows the screen.
  std::string Render(const TextScreen& screen, const GraphicsPlane& graphics);
  // The next Render clears the terminal and draws everything, the cursor's
  // place and visibility included.
  void Invalidate() { valid_ = false; }
  // New options; the next Render repaints everything.
  void SetOptions(RenderOptions options);
  // REP on or off from the next Render on, without a repaint: it changes
  // only how blanks are sent, not what the terminal shows.
  void SetRepeat(bool repeat) { options_.repeat = repeat; }
  const RenderOptions& options() const { return options_; }

  // One character in the output charset; empty when it has none.
  std::string Encode(char32_t c);

  // The frame as the terminal should show it (exposed for tests).
  void Compose(const TextScreen& screen, const GraphicsPlane& graphics, Frame& f);

 private:
  // Eight bytes, every one a member: two compare as one word.
  struct Hint {
    std::int8_t fill = -1;  // graphics colour of a filled cell, -1 none
    bool top = false, bottom = false, left = false, right = false;
    // The graphics colour of the lines: the edge's for a bar, else the
    // bottom or top line's.
    std::uint8_t line_colour = 0;
    std::uint8_t unused[2] = {};
    friend bool operator==(const Hint& a, const Hint& b) {
      std::uint64_t x, y;
      __builtin_memcpy(&x, &a, sizeof x);
      __builtin_memcpy(&y, &b, sizeof y);
      return x == y;
    }
  };
  static_assert(sizeof(Hint) == 8);
  struct DotCount;
  static Hint HintOf(const DotCount& dots);
  void ComputeHints(const GraphicsPlane& graphics);
  // One row of the frame (1-25).
  void ComposeRow(const TextScreen& screen, int row, Glyph* out);
  // Rows that moved up or down together since the last frame are scrolled
  // in the terminal's scroll region; `dirty` gains the rows it touched.
  void ScrollRows(std::string& out, std::array<bool, kRows>& dirty);
  Attr AttrOf(const Cell& cell, const Hint& hint) const;
  // `reverse`: the machine's cell has a background colour.
  void SingleGlyph(Glyph& glyph, char byte, const Attr& attr, const Hint& hint, bool reverse);
  // A blank in the machine's black, as erasing leaves it with bce.
  Attr BlankAttr() const;
  // The glyph of a double-byte character by its Shift-JIS bytes, in no
  // particular attributes; null where the pair is no character.
  const Glyph* PairGlyph(unsigned char lead, unsigned char trail);
  // The glyph of a double-byte character, in no particular attributes.
  Glyph DoubleGlyphOf(char32_t c);
  // Render's steps at row r, column c, the first cell that changed.
  void Clear(std::string& out);
  // The first column from which the row being sent is blank on the
  // machine's black to its end (81: none; or erasing cannot make it).
  int BlankTail() const;
  bool EraseBlankTail(std::string& out, int r, int c, int blank_tail);
  void RewriteGap(std::string& out, int r, int c);
  // After the blank just written: the column to go on from.
  int RepeatBlanks(std::string& out, int r, int c, const Glyph& blank);
  void MoveTo(std::string& out, int row, int column);
  void SetAttr(std::string& out, const Attr& a) {
    if (!(a == attr_)) ChangeAttr(out, a);
  }
  void ChangeAttr(std::string& out, const Attr& a);

  RenderOptions options_;
  // What the last frame was made from.
  struct Drawn {
    const TextScreen* screen = nullptr;
    std::uint64_t text_generation = 0, graphics_generation = 0;
    bool cursor_visible = false;
    int cursor_row = 0, cursor_column = 0;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  Drawn drawn_;
  // On the heap, when first needed: the console may live on a small stack.
  std::unique_ptr<Frame> shown_;
  std::unique_ptr<Frame> want_;
  // After a repaint want_ is out of date; it is what shown_ then holds.
  bool want_stale_ = true;
  // The wanted glyphs of the row being sent, column 1 first.
  const Glyph* want_row_ = nullptr;
  bool valid_ = false;
  std::uint64_t hints_generation_ = ~0ull;
  // The text rows whose hints the last ComputeHints changed.
  std::array<bool, kRows> hint_rows_changed_{};
  // A text row's hints, made the first time graphics lie under it: the
  // other rows read none and take no memory.
  using HintRow = std::array<Hint, kColumns>;
  std::array<std::unique_ptr<HintRow>, kRows> hint_rows_;
  // The text rows whose hints are not all none.
  std::array<bool, kRows> band_hinted_{};
  std::unordered_map<char32_t, std::string> encoded_;
  struct CachedGlyph {
    std::uint16_t code = 0;  // lead and trail byte; 0: empty (no lead byte is 0)
    bool decodes = false;
    Glyph glyph;
  };
  std::array<CachedGlyph, 256> double_glyphs_{};
  // What the terminal holds now.
  Attr attr_;
  int row_ = 0, column_ = 0;  // 0: not known
  bool drift_ = false;        // column_ follows ambiguous characters: a guess
  int cursor_shown_ = -1;     // -1: not known
};

// East Asian width classes, as terminals apply them.
bool IsAmbiguousWidth(char32_t c);
bool IsWide(char32_t c);

}  // namespace veln::terminal
