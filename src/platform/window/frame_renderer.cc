/*
 * Paints the text screen over the graphics plane as RGB dots, and tells beforehand whether a frame
 * would differ from the last one let through. The gate compares against its own copies of the
 * text, graphics, cursor and overlay, while the renderer paints each frame whole. Cells go first,
 * then the composition or the cursor, and the flash last, because the later steps overwrite or
 * invert dots already painted.
 */
#include "platform/window/frame_renderer.h"

#include <optional>

#include "platform/sjis.h"
#include "platform/window/box_glyphs.h"

namespace veln::window {

namespace {

constexpr Rgb kText[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                          0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
constexpr Rgb kGraphics[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAAAA00, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

// Equal generations are taken as no change. Unequal ones only hint at one, since Locate bumps the
// text's generation without touching a cell, so the contents are then compared. The first call
// finds nothing valid to compare with and returns true.
bool FrameGate::Changed(const TextScreen& s, const GraphicsPlane& g, const Overlay& o) {
  bool cursor_same = s.CursorRow() == cursor_row_ && s.CursorColumn() == cursor_column_ &&
                     s.CursorVisible() == cursor_visible_;
  bool text_same = valid_ && s.Generation() == text_generation_;
  if (valid_ && !text_same) {
    text_same = true;
    for (int r = 1; r <= kRows && text_same; ++r)
      for (int c = 1; c <= kColumns; ++c)
        if (!(s.At(r, c) == cells_[static_cast<std::size_t>((r - 1) * kColumns + c - 1)])) {
          text_same = false;
          break;
        }
  }
  bool graphics_same = valid_ && (g.Generation() == graphics_generation_ || g == graphics_);
  // Stored even when the answer is false, so that the next call with the same generations skips
  // comparing contents.
  text_generation_ = s.Generation();
  graphics_generation_ = g.Generation();
  if (valid_ && text_same && graphics_same && cursor_same && o == overlay_) return false;
  valid_ = true;
  if (!text_same)
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c)
        cells_[static_cast<std::size_t>((r - 1) * kColumns + c - 1)] = s.At(r, c);
  if (!graphics_same) graphics_ = g;
  cursor_row_ = s.CursorRow();
  cursor_column_ = s.CursorColumn();
  cursor_visible_ = s.CursorVisible();
  overlay_ = o;
  return true;
}

Rgb TextColour(int n) { return kText[n & 7]; }
Rgb GraphicsColour(int n) { return kGraphics[n & 15]; }

FrameRenderer::FrameRenderer(Unifont& font) : font_(font) {
  boxes_.reserve(0x4C);
  // Filled once and not grown afterwards: the glyph cache keeps pointers into this vector, which a
  // reallocation would leave dangling.
  for (char32_t c = 0x2500; c <= 0x254B; ++c) boxes_.push_back(BoxGlyph(c));
}

FrameRenderer::~FrameRenderer() = default;

const Glyph* FrameRenderer::UnicodeGlyph(char32_t c) {
  if (IsBoxDrawing(c)) return &boxes_[c - 0x2500];
  return font_.Find(c);
}

// The cache is indexed by the byte, or by both bytes with the lead first: 0x82 0xA0 gives 0x82A0.
// A null result is remembered too, so a character without a glyph is searched for only once.
const Glyph* FrameRenderer::GlyphOf(std::string_view ch) {
  if (ch.empty() || ch.size() > 2) return nullptr;
  unsigned code = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 2) code = code << 8 | static_cast<unsigned char>(ch[1]);
  if (looked_up_[code]) return by_code_[code];
  looked_up_[code] = true;
  std::optional<char32_t> c;
  if (ch.size() == 1) {
    unsigned char b = static_cast<unsigned char>(ch[0]);
    if (b >= 0x21 && b < 0x7F) c = b;
    // Half-width katakana keep their order in Unicode: 0xB1 gives 0xFF61 + 0x10 = 0xFF71. A space
    // or control byte matches neither range and gets no glyph.
    if (b >= 0xA1 && b <= 0xDF) c = 0xFF61 + (b - 0xA1);
  } else {
    c = sjis::Decode(ch);
  }
  by_code_[code] = c ? UnicodeGlyph(*c) : nullptr;
  return by_code_[code];
}

// Paints one 8x16 cell; glyph_x is the glyph column that falls on the cell's left edge, and a null
// glyph is a blank. In a reversed cell the ink fills the surroundings and the graphics show
// through the character's own dots, so a reversed blank is a solid block.
void FrameRenderer::DrawCell(Pixels& out, const GraphicsPlane& g, int row, int column,
                             const Glyph* glyph, int glyph_x, Colour colour) {
  bool reverse = colour.bg != 0;
  Rgb ink = TextColour(reverse ? colour.bg : colour.fg);
  int x0 = (column - 1) * 8, y0 = (row - 1) * 16;
  const std::uint8_t* dots = g.Dots();
  for (int dy = 0; dy < 16; ++dy) {
    int y = y0 + dy;
    // The eight dots of this cell's row of the glyph, leftmost in bit 7.
    unsigned bits = 0;
    if (glyph) {
      unsigned row_bits = glyph->rows[static_cast<std::size_t>(dy)];
      // Bit 15 is the glyph's leftmost dot. A wide glyph uses offsets 0 and 8, its upper and lower
      // byte. A narrow one uses -4 and 4: the shift right by 12 puts its first four dots in the
      // right half of the first cell, and the net shift right by 4 puts the rest in the left half
      // of the second.
      bits = glyph_x >= 0 ? (row_bits << glyph_x >> 8) & 0xFF : (row_bits >> (8 - glyph_x)) & 0xFF;
    }
    if (reverse) bits = ~bits & 0xFF;
    Rgb* line = &out.dots[static_cast<std::size_t>(y * kFrameWidth + x0)];
    if (!g.RowUsed(y)) {
      for (int dx = 0; dx < 8; ++dx) line[dx] = (bits >> (7 - dx)) & 1 ? ink : kGraphics[0];
      continue;
    }
    const std::uint8_t* under = dots + y * kGraphicsWidth + x0;
    for (int dx = 0; dx < 8; ++dx)
      line[dx] = (bits >> (7 - dx)) & 1 ? ink : kGraphics[under[dx] & 15];
  }
}

void FrameRenderer::Render(const TextScreen& screen, const GraphicsPlane& graphics,
                           const Overlay& overlay, Pixels& out) {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns;) {
      const Cell& cell = screen.At(r, c);
      unsigned char b = static_cast<unsigned char>(cell.byte);
      // Both halves of a character as they were written together; a half
      // whose partner was written over is drawn as a blank.
      if (screen.StartsCharacter(r, c)) {
        const char pair[2] = {cell.byte, screen.At(r, c + 1).byte};
        if (const Glyph* g = GlyphOf(std::string_view(pair, 2))) {
          int left = g->width == 16 ? 0 : -4;  // a narrow glyph sits in the middle
          DrawCell(out, graphics, r, c, g, left, cell.colour);
          DrawCell(out, graphics, r, c + 1, g, left + 8, screen.At(r, c + 1).colour);
          c += 2;
          continue;
        }
      }
      // A pair without a glyph also falls through to here and becomes two blanks, each in its own
      // cell's colour. The lead byte test catches one written alone, which carries no half mark.
      const bool half = cell.half != Half::kNone || sjis::IsLead(b);
      const Glyph* g = half ? nullptr : GlyphOf(std::string_view(&cell.byte, 1));
      DrawCell(out, graphics, r, c, g, 0, cell.colour);
      ++c;
    }
  }
  if (!overlay.composition.empty()) DrawComposition(out, screen, overlay);
  if (overlay.cursor && screen.CursorVisible() && overlay.composition.empty()) {
    int x0 = (screen.CursorColumn() - 1) * 8, y0 = (screen.CursorRow() - 1) * 16;
    // Inverting works on any colour and does not build up from frame to frame, as the cells
    // beneath were just repainted.
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + 8; ++x) out.At(x, y) ^= 0xFFFFFF;
  }
  if (overlay.flash)
    for (Rgb& p : out.dots) p ^= 0xFFFFFF;
}

void FrameRenderer::DrawComposition(Pixels& out, const TextScreen& screen, const Overlay& overlay) {
  // White on blue, underlined, from the cursor to the end of its row.
  int row = screen.CursorRow(), column = screen.CursorColumn();
  int caret_x = -1;
  int n = 0;
  const Colour colour{7, 1};
  for (std::size_t i = 0; i < overlay.composition.size() && column <= kColumns; ++n) {
    char32_t c = sjis::NextUtf8(overlay.composition, i);
    // The caret position counts characters, not bytes or cells.
    if (n == overlay.composition_caret) caret_x = (column - 1) * 8;
    const Glyph* g = UnicodeGlyph(c);
    int cells = g && g->width == 16 ? 2 : 1;
    // A wide glyph is not split at the row's end: at column 80 it would need column 81, so the
    // text is cut before it.
    if (column + cells - 1 > kColumns) break;
    for (int k = 0; k < cells; ++k) {
      int x0 = (column + k - 1) * 8, y0 = (row - 1) * 16;
      for (int dy = 0; dy < 16; ++dy) {
        unsigned bits =
            g ? (static_cast<unsigned>(g->rows[static_cast<std::size_t>(dy)]) << (8 * k) >> 8) &
                    0xFF
              : 0;
        if (dy == 15) bits = 0xFF;
        for (int dx = 0; dx < 8; ++dx)
          out.At(x0 + dx, y0 + dy) =
              (bits >> (7 - dx)) & 1 ? TextColour(colour.fg) : TextColour(colour.bg);
      }
    }
    column += cells;
  }
  // A caret behind the last character is not met in the loop: with three characters and caret 3, n
  // reaches 3 only here. A caret beyond the cut or past column 80 is not drawn.
  if (n == overlay.composition_caret && column <= kColumns) caret_x = (column - 1) * 8;
  if (caret_x >= 0) {
    int y0 = (row - 1) * 16;
    for (int y = y0; y < y0 + 16; ++y) out.At(caret_x, y) ^= 0xFFFFFF;
  }
}

}  // namespace veln::window
