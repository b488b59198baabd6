#include "platform/terminal/renderer.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/sjis.h"

namespace veln::terminal {

namespace {

struct CodeRange {
  char32_t first, last;
};
struct BoxArms {
  std::uint8_t up, right, down, left;
};
#include "platform/terminal/width_tables.inc"

template <std::size_t N>
bool InRanges(const CodeRange (&table)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(table) && c <= std::prev(it)->last;
}

// The machine's colour numbers (black, blue, green, cyan, red, magenta,
// yellow, white) as ANSI colour numbers.
constexpr std::uint8_t kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const BoxArms& ArmsOf(char32_t c) { return kBoxArms[c - sjis::kBoxCharFirst]; }

// Two columns of ASCII that keep a box character's shape where the
// terminal's character set has none.
std::string AsciiBox(char32_t c) {
  const BoxArms& a = ArmsOf(c);
  bool vertical = a.up || a.down, horizontal = a.left || a.right;
  if (vertical && !horizontal) return "| ";
  if (horizontal && !vertical) return "--";
  return std::string("+") + (a.right ? "-" : " ");
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// The parameters of the SGR that takes the terminal from one attribute
// set to another, kept in place (a frame changes colours often).
class SgrParams {
 public:
  SgrParams(const Attr& from, const Attr& to) {
    if (from.reverse != to.reverse) Add(to.reverse ? 7 : 27);
    if (from.underline != to.underline) Add(to.underline ? 4 : 24);
    if (from.overline != to.overline) Add(to.overline ? 53 : 55);
    if (from.fg != to.fg || from.bright != to.bright)
      Add(to.fg == 9 ? 39 : (to.bright ? 90 : 30) + to.fg);
    if (from.bg != to.bg || from.bg_bright != to.bg_bright)
      Add(to.bg == 9 ? 49 : (to.bg_bright ? 100 : 40) + to.bg);
  }
  std::string_view view() const { return std::string_view(text_, size_); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void Add(int n) {
    if (size_) text_[size_++] = ';';
    size_ = static_cast<std::size_t>(std::to_chars(text_ + size_, text_ + sizeof text_, n).ptr - text_);
  }
  char text_[32];  // at most five parameters of three digits
  std::size_t size_ = 0;
};

std::optional<char32_t> DecodePair(unsigned char lead, unsigned char trail) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  return sjis::Decode(std::string_view(pair, 2));
}

// One character's UTF-8 bytes, kept in place.
class Utf8 {
 public:
  explicit Utf8(char32_t c) {
    if (c < 0x80) {
      Put(c);
    } else if (c < 0x800) {
      Put(0xC0 | (c >> 6));
      Put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      Put(0xE0 | (c >> 12));
      Put(0x80 | ((c >> 6) & 0x3F));
      Put(0x80 | (c & 0x3F));
    } else {
      Put(0xF0 | (c >> 18));
      Put(0x80 | ((c >> 12) & 0x3F));
      Put(0x80 | ((c >> 6) & 0x3F));
      Put(0x80 | (c & 0x3F));
    }
  }
  operator std::string_view() const { return std::string_view(bytes_, size_); }  // NOLINT

 private:
  void Put(char32_t b) { bytes_[size_++] = static_cast<char>(b); }
  char bytes_[4] = {};
  std::size_t size_ = 0;
};

}  // namespace

bool IsAmbiguousWidth(char32_t c) { return InRanges(kAmbiguous, c); }
bool IsWide(char32_t c) { return InRanges(kWide, c); }

namespace {

// The index of row r, column c (both from 1) in a frame.
std::size_t At(int r, int c) { return static_cast<std::size_t>((r - 1) * kColumns + (c - 1)); }

// Every glyph of the frame the same, two words at a time.
void FillFrame(Frame& frame, const Glyph& glyph) {
  std::uint64_t words[2];
  __builtin_memcpy(words, &glyph, sizeof words);
  for (Glyph& g : frame) __builtin_memcpy(&g, words, sizeof words);
}

}  // namespace

Renderer::Renderer(RenderOptions options) { SetOptions(options); }

void Renderer::SetOptions(RenderOptions options) {
  options_ = options;
  if (options_.ambiguous_width != 2) options_.ambiguous_width = 1;
  encoded_.clear();
  double_glyphs_.fill(CachedGlyph{});
  valid_ = false;
}

// What the dots of one cell (8 by 16) add up to.
struct Renderer::DotCount {
  std::uint8_t total = 0, left = 0, right = 0, colour = 0;
  // The colour of the last dot on each side and line.
  std::uint8_t left_colour = 0, right_colour = 0, top_colour = 0, bottom_colour = 0;
  // Dots away from the cell's side edges on each of its top and bottom
  // two lines: a vertical line passing through sets none of them.
  std::uint8_t top[2] = {}, bottom[2] = {};

  // One dot of colour v at (dx, dy) in the cell; at most 128 of them.
  void AddDot(int dx, int dy, std::uint8_t v) {
    ++total;
    if (!colour || (dy == 7 && dx == 3)) colour = v;
    if (dx != 0 && dx != 7) AddInner(dy, 1, v);
    if (dx == 0) {
      ++left;
      left_colour = v;
    }
    if (dx == 7) {
      ++right;
      right_colour = v;
    }
  }
  // All eight dots of line dy in colour v: the same as eight AddDot.
  void AddLine(int dy, std::uint8_t v) {
    total = static_cast<std::uint8_t>(total + 8);
    if (!colour || dy == 7) colour = v;
    AddInner(dy, 6, v);
    ++left;
    ++right;
    left_colour = right_colour = v;
  }
  void AddInner(int dy, int n, std::uint8_t v) {
    if (dy == 0 || dy == 1) {
      top[dy] = static_cast<std::uint8_t>(top[dy] + n);
      top_colour = v;
    }
    if (dy == 14 || dy == 15) {
      bottom[dy - 14] = static_cast<std::uint8_t>(bottom[dy - 14] + n);
      bottom_colour = v;
    }
  }
};

Renderer::Hint Renderer::HintOf(const DotCount& k) {
  Hint h;
  if (k.total >= 64) {
    h.fill = static_cast<std::int8_t>(k.colour);
  } else if (k.total > 0) {
    // A horizontal line, solid or dotted, sets two or more of a line's
    // inner dots; a vertical one at most one.
    h.top = std::max(k.top[0], k.top[1]) >= 2;
    h.bottom = std::max(k.bottom[0], k.bottom[1]) >= 2;
    h.left = k.left >= 4;
    h.right = k.right >= 4;
    h.line_colour = h.left     ? k.left_colour
                    : h.right  ? k.right_colour
                    : h.bottom ? k.bottom_colour
                               : k.top_colour;
  }
  return h;
}

void Renderer::ComputeHints(const GraphicsPlane& g) {
  if (g.Generation() == hints_generation_) return;
  hints_generation_ = g.Generation();
  // One pass over the dots, a text row's 16 lines at a time, cell by cell
  // of those the plane marks as drawn on; nearly all of them are clear.
  const std::uint8_t* dots = g.Dots();
  for (int band = 0; band < kRows; ++band) {
    GraphicsPlane::CellMask band_used{};
    for (int dy = 0; dy < 16; ++dy) {
      const GraphicsPlane::CellMask& used = g.CellsUsed(band * 16 + dy);
      band_used[0] |= used[0];
      band_used[1] |= used[1];
    }
    // A text row with no graphics under it (most of them): its hints are
    // all none, and stay so when they were.
    if (!(band_used[0] | band_used[1])) {
      if (band_hinted_[static_cast<std::size_t>(band)]) {
        hint_rows_[static_cast<std::size_t>(band)]->fill(Hint{});
        hint_rows_changed_[static_cast<std::size_t>(band)] = true;
        band_hinted_[static_cast<std::size_t>(band)] = false;
      }
      continue;
    }
    band_hinted_[static_cast<std::size_t>(band)] = true;
    std::unique_ptr<HintRow>& hints = hint_rows_[static_cast<std::size_t>(band)];
    if (!hints) hints = std::make_unique<HintRow>();
    Hint* kept = hints->data();
    DotCount row[kColumns];
    for (int dy = 0; dy < 16; ++dy) {
      const int y = band * 16 + dy;
      const GraphicsPlane::CellMask& used = g.CellsUsed(y);
      for (int word = 0; word < 2; ++word) {
        for (std::uint64_t bits = used[static_cast<std::size_t>(word)]; bits; bits &= bits - 1) {
          const int c = word * 64 + __builtin_ctzll(bits);
          // Eight dots, one cell wide, at a time: most of them one colour
          // (a filled area, a horizontal line).
          const std::uint8_t* p = dots + y * kGraphicsWidth + c * 8;
          std::uint64_t eight;
          __builtin_memcpy(&eight, p, 8);
          if (eight == 0) continue;
          DotCount& k = row[c];
          if (eight == *p * 0x0101010101010101ull) {
            k.AddLine(dy, *p);
            continue;
          }
          for (int dx = 0; dx < 8; ++dx)
            if (p[dx]) k.AddDot(dx, dy, p[dx]);
        }
      }
    }
    bool changed = false;
    for (int c = 0; c < kColumns; ++c) {
      Hint h;
      if (band_used[static_cast<std::size_t>(c / 64)] >> (c % 64) & 1) h = HintOf(row[c]);
      changed |= !(kept[c] == h);
      kept[c] = h;
    }
    if (changed) hint_rows_changed_[static_cast<std::size_t>(band)] = true;
  }
}

std::string Renderer::Encode(char32_t c) {
  if (options_.charset == Charset::kUtf8) return std::string(Utf8(c));
  auto it = encoded_.find(c);
  if (it != encoded_.end()) return it->second;
  return encoded_[c] = EncodeChar(options_.charset, c);
}

const Glyph* Renderer::PairGlyph(unsigned char lead, unsigned char trail) {
  // The same characters come again and again (a frame's lines): each pair
  // is decoded and its glyph worked out once and kept, in a slot its bytes
  // name.
  const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
  CachedGlyph& kept = double_glyphs_[(lead * 7u + trail) % double_glyphs_.size()];
  if (kept.code != code) {
    kept.code = code;
    std::optional<char32_t> u = DecodePair(lead, trail);
    kept.decodes = u.has_value();
    if (u) kept.glyph = DoubleGlyphOf(*u);
  }
  return kept.decodes ? &kept.glyph : nullptr;
}

Glyph Renderer::DoubleGlyphOf(char32_t c) {
  Glyph g;
  g.width = 2;
  if (options_.charset != Charset::kUtf8) {
    // Every double-byte character is two columns in these terminals.
    g.text = Encode(c);
    if (g.text.empty()) g.text = sjis::IsBoxChar(c) ? AsciiBox(c) : std::string("  ");
    return g;
  }
  g.ambiguous = IsAmbiguousWidth(c);
  int columns = IsWide(c) ? 2 : g.ambiguous ? options_.ambiguous_width : 1;
  g.text = Utf8(c);
  if (columns == 1) {
    if (sjis::IsBoxChar(c)) {
      // The second column carries the line that leaves to the right.
      switch (ArmsOf(c).right) {
        case 0:
          g.text += ' ';
          break;
        case 1:
          g.text += Utf8(0x2500);
          break;
        case 2:
          g.text += Utf8(0x2501);
          break;
        default:
          g.text += Utf8(c);
          break;
      }
    } else {
      g.text += ' ';
    }
  }
  return g;
}

inline Attr Renderer::AttrOf(const Cell& cell, const Hint& h) const {
  Attr a;
  a.underline = h.bottom;
  a.overline = h.top;
  if (!options_.colour) {
    a.reverse = cell.colour.bg != 0;
    return a;
  }
  if (cell.colour.bg != 0) {
    // Reverse on the old machine: the colour behind black text; it covers
    // the graphics plane.
    a.fg = kAnsi[0];
    a.bg = kAnsi[cell.colour.bg & 7];
    a.bg_bright = cell.colour.bg >= 8;
  } else {
    a.fg = kAnsi[cell.colour.fg & 7];
    a.bg = h.fill > 0 ? kAnsi[h.fill & 7] : kAnsi[0];
  }
  return a;
}

Attr Renderer::BlankAttr() const {
  Attr a;
  if (options_.colour) {
    a.fg = kAnsi[7];
    a.bg = kAnsi[0];
  }
  return a;
}

inline void Renderer::SingleGlyph(Glyph& g, char byte, const Attr& a, const Hint& h, bool reverse) {
  // Written field by field in place: a glyph put together on the stack and
  // then copied whole is read before its parts are stored.
  unsigned char b = static_cast<unsigned char>(byte);
  g.attr = a;
  g.width = 1;
  g.ambiguous = false;
  if (b > 0x20 && b < 0x7F) {
    g.text = GlyphText(byte);
    return;
  }
  if (b >= 0xA1 && b <= 0xDF) {
    g.text = Encode(static_cast<char32_t>(0xFF61 + (b - 0xA1)));
    if (!g.text.empty()) return;
  }
  // A blank: a space, a control byte, a half character, a byte with no
  // character.
  g.text = GlyphText(' ');
  bool lines = h.left || h.right || a.underline || a.overline;
  if (options_.colour && !reverse) {
    // A blank's foreground shows only in the lines it carries: the lines'
    // own colour, or one fixed colour where it shows nowhere. (A reverse
    // cell's black text colour is the same for all its cells already.)
    g.attr.fg = lines ? kAnsi[h.line_colour & 7] : kAnsi[7];
    g.attr.bright = false;
  }
  if (h.left || h.right) {
    if (options_.charset == Charset::kUtf8 && options_.ambiguous_width == 1) {
      g.text = Utf8(h.left ? 0x258F : 0x2595);  // ▏ ▕, at the cell's edge
      g.ambiguous = true;
    } else {
      g.text = GlyphText('|');  // one column in every terminal, in every font
    }
  }
}

void Renderer::Compose(const TextScreen& screen, const GraphicsPlane& graphics, Frame& f) {
  ComputeHints(graphics);
  for (int r = 1; r <= kRows; ++r) ComposeRow(screen, r, &f[At(r, 1)]);
}

void Renderer::ComposeRow(const TextScreen& screen, int r, Glyph* out) {
  // A row with no graphics under it reads none from one row of them.
  static constexpr Hint kNone[kColumns] = {};
  const Hint* hints = band_hinted_[static_cast<std::size_t>(r - 1)]
                          ? hint_rows_[static_cast<std::size_t>(r - 1)]->data()
                          : kNone;
  // Neighbouring cells mostly share their colours and lines: the
  // attributes are worked out again only where those change.
  Colour colour{0xFF, 0xFF};
  Hint hint;
  Attr a;
  for (int c = 1; c <= kColumns;) {
    const Cell& cell = screen.At(r, c);
    const Hint& h = hints[c - 1];
    if (!(cell.colour == colour) || !(h == hint)) {
      a = AttrOf(cell, h);
      colour = cell.colour;
      hint = h;
    }
    if (screen.StartsCharacter(r, c)) {
      if (const Glyph* g = PairGlyph(static_cast<unsigned char>(cell.byte),
                                     static_cast<unsigned char>(screen.At(r, c + 1).byte))) {
        out[c - 1] = *g;
        out[c - 1].attr = a;
        Glyph& second = out[c];
        second.text = GlyphText();
        second.attr = a;
        second.width = 0;
        second.ambiguous = false;
        c += 2;
        continue;
      }
    }
    // A half without its partner, or a pair with no character, is a blank.
    SingleGlyph(out[c - 1], cell.half == Half::kNone ? cell.byte : '\0', a, h, cell.colour.bg != 0);
    ++c;
  }
}

void Renderer::MoveTo(std::string& out, int row, int column) {
  if (drift_) {
    // The column after ambiguous characters is the terminal's guess, not ours.
    column_ = 0;
    drift_ = false;
  }
  if (row_ == row && column_ == column) return;
  if (column == 1 && row_ != 0 && row_ + 1 == row) {
    out += "\r\n";
  } else if (row_ == row && column == 1) {
    out += '\r';
  } else if (row_ + 1 == row && column_ == column && row_ != 0) {
    out += '\n';
  } else if (row_ == row) {
    out += "\x1B[";
    AppendNumber(out, column);
    out += 'G';
  } else {
    out += "\x1B[";
    if (row != 1 || column != 1) {
      AppendNumber(out, row);
      if (column != 1) {
        out += ';';
        AppendNumber(out, column);
      }
    }
    out += 'H';
  }
  row_ = row;
  column_ = column;
}

void Renderer::ChangeAttr(std::string& out, const Attr& a) {
  const SgrParams step(attr_, a), reset(Attr{}, a);
  out += "\x1B[";
  if (reset.size() + 2 < step.size()) {
    out += '0';
    if (!reset.empty()) {
      out += ';';
      out += reset.view();
    }
  } else {
    out += step.view();
  }
  out += 'm';
  attr_ = a;
}

int Renderer::BlankTail() const {
  if (options_.colour && !options_.bce) return kColumns + 1;
  const Attr blank = BlankAttr();
  int c = kColumns + 1;
  while (c > 1 && want_row_[c - 2].text == " " && want_row_[c - 2].attr == blank) --c;
  return c;
}

bool Renderer::EraseBlankTail(std::string& out, int r, int c, int blank_tail) {
  // The rest of the row is blank on the machine's black: erase it, where
  // erasing gives the cells the background colour (or no colours are used).
  if (c < blank_tail || blank_tail > kColumns) return false;
  const Attr blank = BlankAttr();
  Frame& shown = *shown_;
  int differing = 0;
  for (int k = c; k <= kColumns; ++k) differing += !(want_row_[k - 1] == shown[At(r, k)]);
  if (differing < 4) return false;
  MoveTo(out, r, c);
  // Only the background counts for an erased cell.
  Attr a = attr_;
  a.reverse = a.underline = a.overline = false;
  a.bg = blank.bg;
  a.bg_bright = false;
  SetAttr(out, a);
  out += "\x1B[K";
  for (int k = c; k <= kColumns; ++k) shown[At(r, k)] = want_row_[k - 1];
  return true;
}

void Renderer::RewriteGap(std::string& out, int r, int c) {
  // A short gap of unchanged cells in the current colour is rewritten
  // when that is cheaper than moving over it.
  if (row_ != r || column_ == 0 || column_ >= c || drift_) return;
  std::size_t gap_bytes = 0;
  for (int k = column_; k < c; ++k) {
    const Glyph& g = want_row_[k - 1];
    if (g.ambiguous || g.attr != attr_ || !(g == (*shown_)[At(r, k)])) return;
    gap_bytes += g.text.size();
  }
  std::string move;
  int saved_row = row_, saved_column = column_;
  MoveTo(move, r, c);
  row_ = saved_row;
  column_ = saved_column;
  if (gap_bytes > move.size()) return;
  for (int k = column_; k < c; ++k) out += want_row_[k - 1].text.view();
  column_ = c;
}

int Renderer::RepeatBlanks(std::string& out, int r, int c, const Glyph& blank) {
  // The blanks that follow in the same attributes, up to the last of them
  // that changed, as a repeat of the one just written: the repeated cells
  // carry the attributes as written ones do, underline and all.
  Frame& shown = *shown_;
  int last = 0;
  for (int k = c; k <= kColumns && want_row_[k - 1] == blank; ++k)
    if (!(shown[At(r, k)] == blank)) last = k;
  int n = last - c + 1;
  std::string rep = "\x1B[" + std::to_string(n) + "b";
  if (last == 0 || rep.size() >= static_cast<std::size_t>(n)) return c;
  out += rep;
  for (int k = c; k <= last; ++k) shown[At(r, k)] = blank;
  return last + 1;
}

void Renderer::Clear(std::string& out) {
  // Erased in the machine's black where the terminal erases in the current
  // background; elsewhere the cells keep the terminal's own colours, which
  // no cell of the frame has, so every cell is written.
  Glyph blank;
  blank.text = " ";
  attr_ = options_.bce ? BlankAttr() : Attr{};
  const SgrParams colours(Attr{}, attr_);
  out += "\x1B[0";
  if (!colours.empty()) {
    out += ';';
    out += colours.view();
  }
  out += "m\x1B[H\x1B[2J";
  blank.attr = attr_;
  if (!shown_) shown_ = std::make_unique<Frame>();
  FillFrame(*shown_, blank);
  row_ = column_ = 1;
  drift_ = false;
  // Whatever wrote to the terminal meanwhile (the notice of a too small
  // terminal, a shell) may have hidden or shown the cursor.
  cursor_shown_ = -1;
  valid_ = true;
}

namespace {
bool RowsSame(const Frame& a, int ra, const Frame& b, int rb) {
  return std::equal(a.begin() + At(ra, 1), a.begin() + At(ra, 1) + kColumns, b.begin() + At(rb, 1));
}
}  // namespace

void Renderer::ScrollRows(std::string& out, std::array<bool, kRows>& dirty) {
  if (!options_.scroll) return;
  const Frame& want = *want_;
  Frame& shown = *shown_;
  int changed = 0;
  for (int r = 1; r <= kRows; ++r) changed += dirty[r - 1] && !RowsSame(want, r, shown, r);
  if (changed < 3) return;
  // The run of rows that shows most rows again by one shift: row r comes
  // from the shown row r + shift.
  struct Run {
    int saved = 0, first = 0, last = 0, shift = 0;
  } best;
  for (int shift : {1, -1, 2, -2, 3, -3}) {
    Run run;
    for (int r = 1; r <= kRows + 1; ++r) {
      int from = r + shift;
      bool same = r <= kRows && from >= 1 && from <= kRows && RowsSame(want, r, shown, from);
      if (same) {
        if (!run.first) run = {0, r, r, shift};
        run.last = r;
        run.saved += !RowsSame(want, r, shown, r);
      } else if (run.first) {
        if (run.saved > best.saved) best = run;
        run = {};
      }
    }
  }
  if (best.saved < 2) return;
  const int n = std::abs(best.shift);
  const int top = best.shift > 0 ? best.first : best.first + best.shift;
  const int bottom = best.shift > 0 ? best.last + best.shift : best.last;
  // The lines scrolled in are erased as Clear erases.
  const Attr fill = options_.bce ? BlankAttr() : Attr{};
  if (options_.bce) SetAttr(out, fill);
  out += "\x1B[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
  row_ = column_ = 1;  // the region set, the cursor is at home
  drift_ = false;
  if (options_.scroll_count) {
    out += "\x1B[" + std::to_string(n) + (best.shift > 0 ? "S" : "T");
  } else if (best.shift > 0) {
    MoveTo(out, bottom, 1);
    out.append(static_cast<std::size_t>(n), '\n');
  } else {
    MoveTo(out, top, 1);
    for (int k = 0; k < n; ++k) out += "\x1BM";
  }
  out += "\x1B[r";
  row_ = column_ = 1;
  Glyph blank;
  blank.text = " ";
  blank.attr = fill;
  auto row_of = [&](int r) { return shown.begin() + At(r, 1); };
  if (best.shift > 0) {
    for (int r = top; r + n <= bottom; ++r) std::copy_n(row_of(r + n), kColumns, row_of(r));
    for (int r = bottom - n + 1; r <= bottom; ++r) std::fill_n(row_of(r), kColumns, blank);
  } else {
    for (int r = bottom; r - n >= top; --r) std::copy_n(row_of(r - n), kColumns, row_of(r));
    for (int r = top; r < top + n; ++r) std::fill_n(row_of(r), kColumns, blank);
  }
  for (int r = top; r <= bottom; ++r) dirty[r - 1] = true;
}

std::string Renderer::Render(const TextScreen& screen, const GraphicsPlane& graphics) {
  // Nothing changed since the last frame: nothing to compose or send.
  Drawn drawn{&screen, screen.Generation(), graphics.Generation(), screen.CursorVisible(),
              screen.CursorRow(), screen.CursorColumn()};
  if (valid_ && drawn == drawn_) return {};
  const Drawn last = drawn_;
  drawn_ = drawn;
  const bool whole = !valid_ || last.screen != &screen;
  hint_rows_changed_.fill(false);
  ComputeHints(graphics);
  std::array<bool, kRows> dirty;
  for (int r = 1; r <= kRows; ++r)
    dirty[r - 1] =
        whole || screen.RowGeneration(r) > last.text_generation || hint_rows_changed_[r - 1];
  std::string out;
  // A whole frame is about 4 kB (its Japanese three bytes a character).
  out.reserve(valid_ ? 512 : 8192);
  // A repaint composes each row just before it is sent, and leaves the
  // wanted frame as the terminal then shows it (the next change brings it
  // up to date from there): the first frame touches one frame, not two.
  const bool repaint = !valid_;
  std::array<Glyph, kColumns> row;
  if (repaint) {
    Clear(out);
    want_stale_ = true;
  } else {
    if (!want_) want_ = std::make_unique<Frame>();
    if (want_stale_) *want_ = *shown_;
    want_stale_ = false;
    // Only the rows whose cells or graphics changed since the last frame
    // are composed again and compared with what the terminal shows.
    for (int r = 1; r <= kRows; ++r)
      if (dirty[r - 1]) ComposeRow(screen, r, &(*want_)[At(r, 1)]);
    ScrollRows(out, dirty);
  }
  Frame& shown = *shown_;
  for (int r = 1; r <= kRows; ++r) {
    if (!dirty[r - 1]) continue;
    if (repaint) ComposeRow(screen, r, row.data());
    const Glyph* want = repaint ? row.data() : &(*want_)[At(r, 1)];
    want_row_ = want;
    const int blank_tail = BlankTail();
    for (int c = 1; c <= kColumns;) {
      const std::size_t i = At(r, c);
      const Glyph& g = want[c - 1];
      const int w = std::max<int>(1, g.width);
      bool changed = false;
      for (int k = 0; k < w && c + k <= kColumns; ++k) changed |= !(want[c - 1 + k] == shown[i + k]);
      if (!changed) {
        c += w;
        continue;
      }
      if (EraseBlankTail(out, r, c, blank_tail)) break;
      RewriteGap(out, r, c);
      // Where ambiguous characters take one column, a run of them is
      // written in one go and the character after it placed at its absolute
      // column. Where they take two, each is placed at its own column: a
      // terminal may draw them one column wide all the same (xterm with
      // -cjk_width draws its own light lines so), and a run would then
      // shrink to half its length.
      bool continues_run =
          options_.ambiguous_width == 1 && drift_ && g.ambiguous && row_ == r && column_ == c;
      if (!continues_run) MoveTo(out, r, c);
      SetAttr(out, g.attr);
      out += g.text.view();
      for (int k = 0; k < w && c + k <= kColumns; ++k) shown[i + k] = want[c - 1 + k];
      c += w;
      if (options_.repeat && g.text == " " && !g.ambiguous) c = RepeatBlanks(out, r, c, g);
      column_ = c > kColumns ? 0 : c;  // past column 80 the cursor stays put
      drift_ = g.ambiguous && column_ != 0;
    }
  }
  int cursor_visible = screen.CursorVisible() ? 1 : 0;
  if (cursor_visible) MoveTo(out, screen.CursorRow(), screen.CursorColumn());
  if (cursor_visible != cursor_shown_) {
    out += cursor_visible ? "\x1B[?25h" : "\x1B[?25l";
    cursor_shown_ = cursor_visible;
  }
  return out;
}

}  // namespace veln::terminal
