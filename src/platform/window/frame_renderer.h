// The machine's screen as 640x400 dots: the software renderer that the
// window and the screenshot tool share.
//
// The graphics plane lies beneath the text. Each text cell is 8x16 dots, a
// double-byte character 16x16 across two cells. A dot of a glyph is drawn
// in the cell's colour; every other dot of the cell lets the graphics plane
// show through. A cell with a non-zero background is reversed: its glyph's
// dots show the plane and all others take the background colour. Glyphs
// come from Unifont, except the box-drawing characters, which are drawn
// from their shapes (box_glyphs.h). A lead byte without its second half (a
// byte-wise cut) and control bytes are blanks. The cursor inverts its cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics_plane.h"
#include "platform/text_screen.h"
#include "platform/window/unifont.h"

namespace veln::window {

inline constexpr int kFrameWidth = kGraphicsWidth;    // 640
inline constexpr int kFrameHeight = kGraphicsHeight;  // 400

// 0x00RRGGBB.
using Rgb = std::uint32_t;

// The eight text colours (black, blue, green, cyan, red, magenta, yellow,
// white), full strength; foreground 8-15 are 0-7.
Rgb TextColour(int n);
// The sixteen graphics colours: 0-7 the same hues at two-thirds strength,
// 8-15 the bright ones (8 grey, 15 white), as the 16-colour palette has them.
Rgb GraphicsColour(int n);

struct Pixels {
  std::vector<Rgb> dots = std::vector<Rgb>(kFrameWidth * kFrameHeight);
  Rgb At(int x, int y) const { return dots[static_cast<std::size_t>(y * kFrameWidth + x)]; }
  Rgb& At(int x, int y) { return dots[static_cast<std::size_t>(y * kFrameWidth + x)]; }
  friend bool operator==(const Pixels&, const Pixels&) = default;
};

// What the window draws over the machine's screen.
struct Overlay {
  bool cursor = true;  // the cursor where the screen shows one
  // The text the input method is composing (UTF-8), drawn from the cursor
  // on, and the position of its caret in characters.
  std::string composition;
  int composition_caret = 0;
  bool flash = false;  // the bell: every dot inverted
  friend bool operator==(const Overlay&, const Overlay&) = default;
};

// Says whether a frame must be drawn: true the first time and whenever what
// the frame shows differs from the last frame drawn. The generations tell
// at once that nothing was touched; when something was, the cells and dots
// are compared, so a redraw of the same screen (an arrow key at the end of
// the table) draws nothing.
class FrameGate {
 public:
  bool Changed(const TextScreen& screen, const GraphicsPlane& graphics, const Overlay& overlay);
  // The next Changed is true.
  void Invalidate() { valid_ = false; }

 private:
  bool valid_ = false;
  std::uint64_t text_generation_ = 0, graphics_generation_ = 0;
  std::vector<Cell> cells_ = std::vector<Cell>(kRows * kColumns);
  GraphicsPlane graphics_;
  int cursor_row_ = 0, cursor_column_ = 0;
  bool cursor_visible_ = false;
  Overlay overlay_;
};

class FrameRenderer {
 public:
  explicit FrameRenderer(Unifont& font);
  ~FrameRenderer();

  void Render(const TextScreen& screen, const GraphicsPlane& graphics, const Overlay& overlay,
              Pixels& out);

  // The glyph drawn for one Shift-JIS character (one or two bytes), or nullptr for a blank.
  const Glyph* GlyphOf(std::string_view sjis_char);

 private:
  void DrawCell(Pixels& out, const GraphicsPlane& g, int row, int column, const Glyph* glyph,
                int glyph_x, Colour colour);
  void DrawComposition(Pixels& out, const TextScreen& screen, const Overlay& overlay);
  const Glyph* UnicodeGlyph(char32_t c);

  Unifont& font_;
  // By Shift-JIS code (lead * 256 + trail, or the byte): looked up once.
  std::vector<const Glyph*> by_code_ = std::vector<const Glyph*>(65536);
  std::vector<bool> looked_up_ = std::vector<bool>(65536);
  std::vector<Glyph> boxes_;
};

}  // namespace veln::window
