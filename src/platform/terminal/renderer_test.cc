#include "platform/terminal/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "e2e/vt_screen.h"
#include "platform/sjis.h"

namespace veln::terminal {
namespace {

std::string Sj(const char* utf8) { return *sjis::FromUtf8(utf8); }
std::string Nec(unsigned code) {
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

struct Fixture {
  explicit Fixture(int width = 1)
      : renderer(RenderOptions{width, Charset::kUtf8, true}), vt(25, 80, width) {}
  std::string Render() {
    std::string out = renderer.Render(screen, graphics);
    vt.Feed(out);
    return out;
  }
  TextScreen screen;
  GraphicsPlane graphics;
  Renderer renderer;
  e2e::VtScreen vt;
};

TEST(RendererTest, FullRepaintClearsAndDrawsOnlyWhatIsNotBlank) {
  Fixture f;
  f.screen.Locate(1, 3);
  f.screen.Write("Veln");
  std::string out = f.Render();
  // Cleared in the machine's white on black; two blanks are cheaper to
  // write than a move over them.
  EXPECT_EQ(out, "\x1B[0;37;40m\x1B[H\x1B[2J  Veln\x1B[?25l");
  EXPECT_EQ(f.Render(), "") << "nothing changed, nothing written";
  f.renderer.Invalidate();
  EXPECT_EQ(f.Render(), "\x1B[0;37;40m\x1B[H\x1B[2J  Veln\x1B[?25l")
      << "the cursor is stated again";
}

TEST(RendererTest, OneCellOneRunOneRow) {
  Fixture f;
  f.Render();
  f.screen.Locate(5, 10);
  f.screen.Write("X");
  EXPECT_EQ(f.Render(), "\x1B[5;10HX");

  f.screen.Locate(5, 12);
  f.screen.Write("Y");  // one unchanged cell between: rewritten, cheaper than a move
  EXPECT_EQ(f.Render(), " Y");
  f.screen.Locate(5, 9);
  f.screen.Write("a");
  f.screen.Locate(5, 11);
  f.screen.Write("b");
  EXPECT_EQ(f.Render(), "\x1B[9GaXb");

  std::string row(80, '-');
  f.screen.Locate(7, 1);
  f.screen.Write(row);
  EXPECT_EQ(f.Render(), "\x1B[7H" + row);
  EXPECT_EQ(f.vt.Row(7), row);
}

TEST(RendererTest, ColourChangesOnlyWhereTheColourChanges) {
  Fixture f;
  f.Render();
  f.screen.Locate(3, 1);
  f.screen.Write("AB");
  f.screen.SetColour(0, 7);
  f.screen.Write("CD");
  f.screen.SetColour(7, 0);
  f.screen.Write("EF");
  f.screen.SetColour(6, 0);
  f.screen.Write("GH");
  EXPECT_EQ(f.Render(), "\x1B[3HAB\x1B[30;47mCD\x1B[37;40mEF\x1B[33mGH");
  EXPECT_EQ(f.vt.At(3, 3).bg, 7);
  EXPECT_EQ(f.vt.At(3, 7).fg, 3);
}

TEST(RendererTest, AKeyThatChangesNothingWritesAtMostACursorMove) {
  Fixture f;
  f.screen.Write("abc");
  f.screen.ShowCursor(true);
  f.Render();
  EXPECT_EQ(f.vt.CursorColumn(), 4);
  EXPECT_EQ(f.Render(), "");
  f.screen.Locate(10, 20);
  EXPECT_EQ(f.Render(), "\x1B[10;20H");
  f.screen.ShowCursor(false);
  EXPECT_EQ(f.Render(), "\x1B[?25l");
  f.screen.Locate(1, 1);
  EXPECT_EQ(f.Render(), "") << "a hidden cursor is not moved";
}

// What else wrote to the terminal (a notice, a shell) may have hidden or
// moved the cursor: a full repaint says both again.
TEST(RendererTest, AFullRepaintShowsTheCursorAgainWhereItIs) {
  Fixture f;
  f.screen.Locate(4, 3);
  f.screen.ShowCursor(true);
  f.Render();
  f.vt.Feed("\x1B[H\x1B[2J\x1B[?25lnotice");
  f.renderer.Invalidate();
  f.Render();
  EXPECT_TRUE(f.vt.CursorVisible());
  EXPECT_EQ(f.vt.CursorRow(), 4);
  EXPECT_EQ(f.vt.CursorColumn(), 3);
  // And a hidden cursor is hidden again.
  f.screen.ShowCursor(false);
  f.Render();
  f.vt.Feed("\x1B[?25h");
  f.renderer.Invalidate();
  f.Render();
  EXPECT_FALSE(f.vt.CursorVisible());
}

struct Shown {
  int fg, bg;
  bool bright_bg;
  friend bool operator==(const Shown&, const Shown&) = default;
};

TEST(RendererTest, MachineColoursAndTheHighlightedField) {
  Fixture f;
  f.screen.Locate(1, 1);
  const struct {
    int fg, bg;
  } pairs[] = {{7, 0}, {0, 7}, {0, 15}, {6, 0}, {0, 6}, {0, 4}, {15, 0}, {9, 0}};
  for (auto p : pairs) {
    f.screen.SetColour(p.fg, p.bg);
    f.screen.Write("x");
  }
  f.Render();
  // Every cell names both its colours: never the terminal's own.
  auto cell = [&](int c) {
    const e2e::VtCell& v = f.vt.At(1, c);
    EXPECT_FALSE(v.reverse || v.bright) << "column " << c;
    return Shown{v.fg, v.bg, v.bg_bright};
  };
  EXPECT_EQ(cell(1), (Shown{7, 0, false}));  // white on black
  EXPECT_EQ(cell(2), (Shown{0, 7, false}));  // selected card
  EXPECT_EQ(cell(3), (Shown{0, 7, true}));   // highlighted field: bright white
  EXPECT_EQ(cell(4), (Shown{3, 0, false}));  // yellow
  EXPECT_EQ(cell(5), (Shown{0, 3, false}));  // list cursor
  EXPECT_EQ(cell(6), (Shown{0, 1, false}));  // red
  EXPECT_EQ(cell(7), (Shown{7, 0, false}));  // 15 acts as 7
  EXPECT_EQ(cell(8), (Shown{4, 0, false}));  // 9 acts as 1, blue
}

TEST(RendererTest, WithoutColoursReverseVideoIsAll) {
  Renderer r(RenderOptions{1, Charset::kUtf8, false});
  e2e::VtScreen vt(25, 80);
  TextScreen s;
  s.SetColour(6, 0);
  s.Write("a");
  s.SetColour(0, 15);
  s.Write("b");
  vt.Feed(r.Render(s, GraphicsPlane{}));
  EXPECT_TRUE(vt.At(1, 1).fg == 9 && vt.At(1, 1).bg == 9 && !vt.At(1, 1).reverse);
  EXPECT_TRUE(vt.At(1, 2).fg == 9 && vt.At(1, 2).bg == 9 && vt.At(1, 2).reverse);
}

// Every glyph must start in the column the machine gives it, and a box
// character's two columns must carry its lines through.
void ExpectRowLaidOut(const TextScreen& screen, const e2e::VtScreen& vt, int row, int width,
                      const std::string& what) {
  std::string bytes = screen.RowBytes(row);
  for (int c = 1; c <= kColumns;) {
    std::size_t i = static_cast<std::size_t>(c - 1);
    if (sjis::IsLead(bytes[i]) && c < kColumns) {
      char32_t u = *sjis::Decode(bytes.substr(i, 2));
      std::string glyph;
      sjis::AppendUtf8(glyph, u);
      EXPECT_EQ(vt.At(row, c).ch, glyph) << what << " row " << row << " column " << c;
      bool two = IsWide(u) || (IsAmbiguousWidth(u) && width == 2);
      if (two) {
        EXPECT_TRUE(vt.At(row, c).wide) << what << " column " << c;
      } else if (u >= 0x2500 && u <= 0x254B) {
        // The second column is a blank or carries the line on to the right.
        const std::string& second = vt.At(row, c + 1).ch;
        EXPECT_TRUE(second == " " || second == "\xE2\x94\x80" || second == "\xE2\x94\x81" ||
                    second == glyph)
            << what << " column " << c + 1 << ": " << second;
      } else {
        EXPECT_EQ(vt.At(row, c + 1).ch, " ") << what << " column " << c + 1;
      }
      c += 2;
    } else {
      std::string glyph;
      sjis::AppendUtf8(glyph, *sjis::Decode(bytes.substr(i, 1)));
      EXPECT_EQ(vt.At(row, c).ch, glyph) << what << " row " << row << " column " << c;
      ++c;
    }
  }
}

TEST(RendererTest, BoxCharactersAndArrowsKeepTheirColumnsInBothWidths) {
  for (int width : {1, 2}) {
    Fixture f(width);
    // Every frame character of the NEC row, two to a cell pair, over two rows.
    f.screen.Locate(3, 1);
    for (unsigned code = 0x86A2; code <= 0x86DE; ++code) f.screen.Write(Nec(code));
    // A frame line as the card view draws it.
    f.screen.Locate(6, 1);
    f.screen.Write(Nec(0x86B1) + Nec(0x86A3) + "    ");
    for (int k = 0; k < 35; ++k) f.screen.Write(Nec(0x86A3));
    f.screen.Write(Nec(0x86B5));
    // The guide line's arrows between text.
    f.screen.Locate(24, 3);
    f.screen.Write(Sj("<< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET:ﾃﾞｰﾀ入力  ※Ω"));
    f.Render();
    for (int row : {3, 4, 6, 24})
      ExpectRowLaidOut(f.screen, f.vt, row, width, "width " + std::to_string(width));
    std::string heavy;
    for (int k = 0; k < (width == 1 ? 70 : 35); ++k) heavy += "━";
    EXPECT_EQ(f.vt.Row(6), width == 1 ? "┏━━━    " + heavy + "┓ " : "┏━    " + heavy + "┓");
  }
}

TEST(RendererTest, ATerminalThatDisagreesOnTheWidthShiftsNothingAfterTheRun) {
  // The renderer believes one column; the terminal gives two.
  Renderer r(RenderOptions{1, Charset::kUtf8, true});
  e2e::VtScreen vt(25, 80, 2);
  TextScreen s;
  s.Locate(24, 3);
  s.Write(Sj("<< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET"));
  vt.Feed(r.Render(s, GraphicsPlane{}));
  EXPECT_EQ(vt.At(24, 19).ch, ":");
  EXPECT_EQ(vt.At(24, 27).ch, "R");
}

// The other way round: the renderer believes two columns, the terminal
// draws them in one (as xterm with -cjk_width draws its light lines): each
// character still stands at its own column, none drawn where the one
// before it should be.
TEST(RendererTest, WideAmbiguousCharactersEachStandAtTheirOwnColumn) {
  Renderer r(RenderOptions{2, Charset::kUtf8, true});
  e2e::VtScreen vt(25, 80, 1);
  TextScreen s;
  s.Locate(5, 1);
  s.Write(Nec(0x86C2));                              // ┠
  for (int k = 0; k < 8; ++k) s.Write(Nec(0x86A2));  // ─
  s.Write(Nec(0x86DE) + Nec(0x86A2) + Nec(0x86CA));  // ┼ ─ ┨
  vt.Feed(r.Render(s, GraphicsPlane{}));
  EXPECT_EQ(vt.At(5, 1).ch, "┠");
  for (int k = 0; k < 8; ++k) EXPECT_EQ(vt.At(5, 3 + 2 * k).ch, "─") << "column " << 3 + 2 * k;
  EXPECT_EQ(vt.At(5, 19).ch, "┼");
  EXPECT_EQ(vt.At(5, 23).ch, "┨");
}

// A glyph keeps at most six bytes: every double-byte character's output,
// in each charset and width, fits whole.
TEST(RendererTest, EveryDoubleByteCharacterIsSentWhole) {
  for (Charset charset : {Charset::kUtf8, Charset::kEucJp, Charset::kShiftJis})
    for (int width : {1, 2}) {
      Renderer renderer(RenderOptions{width, charset, true});
      TextScreen screen;
      GraphicsPlane graphics;
      auto frame = std::make_unique<Frame>();
      std::vector<std::pair<std::string, int>> pairs;  // bytes, cell index
      auto check = [&] {
        renderer.Compose(screen, graphics, *frame);
        for (const auto& [bytes, i] : pairs) {
          const char32_t c = *sjis::Decode(bytes);
          const auto code = static_cast<unsigned>(c);
          std::string_view text = (*frame)[static_cast<std::size_t>(i)].text.view();
          if (charset == Charset::kUtf8) {
            // The character itself, then at most one more whole one.
            std::size_t at = 0;
            bool first = true, second = true;
            ASSERT_EQ(sjis::NextUtf8(text, at, &first), c) << std::hex << code;
            if (at < text.size()) sjis::NextUtf8(text, at, &second);
            EXPECT_TRUE(first && second && at == text.size()) << std::hex << code << " " << width;
          } else {
            std::string alone = renderer.Encode(c);
            if (!alone.empty()) {
              EXPECT_EQ(text, alone) << std::hex << code;
            }
          }
        }
        screen.Clear();
        pairs.clear();
      };
      for (int lead = 0x81; lead <= 0xFC; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
          std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
          if (!sjis::Decode(bytes)) continue;
          int n = static_cast<int>(pairs.size());
          int row = n / 40 + 1, column = n % 40 * 2 + 1;
          screen.Locate(row, column);
          screen.Write(bytes);
          pairs.emplace_back(bytes, (row - 1) * kColumns + column - 1);
          if (pairs.size() == 1000) check();
        }
      check();
    }
}

TEST(RendererTest, AHalfCharacterIsABlank) {
  Fixture f;
  // A field cut byte-wise just before the frame drawn earlier: its last
  // byte is a lead byte that would pair with the frame character's.
  f.screen.Locate(4, 4);
  f.screen.Write(Nec(0x86A4) + "c");
  f.screen.Locate(4, 1);
  f.screen.Write("ab\x82");
  f.screen.Locate(5, 80);
  f.screen.Write("\x82");  // a lead byte in the last column
  f.screen.Locate(6, 1);
  f.screen.Write("\x01\x7F\xFD");  // bytes with no character
  f.Render();
  EXPECT_EQ(f.vt.At(4, 3).ch, " ");
  EXPECT_EQ(f.vt.At(4, 4).ch, "\xE2\x94\x82");  // │
  EXPECT_EQ(f.vt.At(4, 6).ch, "c");
  EXPECT_EQ(f.vt.At(5, 80).ch, " ");
  EXPECT_EQ(f.vt.Row(6).substr(0, 3), "   ");
}

TEST(RendererTest, TheGraphicsPlaneShowsUnderTheText) {
  Fixture f;
  f.graphics.FilledBox(0, 0, 640, 15, 3);       // the title band
  f.graphics.Box(0, 368, 639, 399, 6, 0xAAAA);  // the guide box
  f.screen.Locate(1, 1);
  f.screen.Write("  Veln");
  f.screen.Locate(24, 3);
  f.screen.Write("guide");
  f.Render();
  for (int c : {1, 3, 80}) EXPECT_EQ(f.vt.At(1, c).bg, 6) << "band, column " << c;
  EXPECT_EQ(f.vt.At(2, 1).bg, 0);
  EXPECT_EQ(f.vt.Row(1).substr(0, 6), "  Veln");
  EXPECT_TRUE(f.vt.At(24, 4).overline);
  EXPECT_TRUE(f.vt.At(25, 40).underline);
  EXPECT_FALSE(f.vt.At(23, 40).underline);
  EXPECT_EQ(f.vt.At(24, 1).ch, "\xE2\x96\x8F");   // ▏ on a blank cell
  EXPECT_EQ(f.vt.At(25, 80).ch, "\xE2\x96\x95");  // ▕
  EXPECT_EQ(f.vt.At(24, 3).ch, "g") << "text is never replaced";
}

TEST(RendererTest, LocaleCharsetsGetTheirOwnBytes) {
  TextScreen s;
  s.Write(Sj("あ") + Nec(0x86A2) + "\xB1");
  Renderer euc(RenderOptions{2, Charset::kEucJp, true});
  std::string out = euc.Render(s, GraphicsPlane{});
  EXPECT_NE(out.find("\xA4\xA2\xA8\xA1\x8E\xB1"), std::string::npos);  // あ ─ ｱ
  Renderer sj(RenderOptions{2, Charset::kShiftJis, true});
  out = sj.Render(s, GraphicsPlane{});
  EXPECT_NE(out.find("\x82\xA0\x84\x9F\xB1"), std::string::npos);  // the JIS box code for ─
}

TEST(RendererTest, AVerticalLineGivesNoRuleAcrossTheCell) {
  Fixture f;
  f.graphics.Line(0, 32, 0, 367, 7);           // down the left edge of column 1
  f.graphics.Line(148, 32, 148, 367, 7);       // through the middle of column 19
  f.graphics.Line(0, 48, 639, 48, 7, 0xCCCC);  // dotted, on top of row 4
  f.Render();
  for (int c : {1, 19}) {
    EXPECT_FALSE(f.vt.At(5, c).overline) << "column " << c;
    EXPECT_FALSE(f.vt.At(5, c).underline) << "column " << c;
    EXPECT_FALSE(f.vt.At(3, c).underline) << "column " << c;
  }
  for (int c : {1, 2, 19, 80}) EXPECT_TRUE(f.vt.At(4, c).overline) << "column " << c;
  EXPECT_FALSE(f.vt.At(3, 2).underline);
}

TEST(RendererTest, BlanksRepeatedInTheirAttributes) {
  Fixture f;
  RenderOptions o = f.renderer.options();
  o.repeat = true;
  f.renderer.SetOptions(o);
  f.Render();
  f.screen.SetColour(0, 6);
  f.screen.Locate(5, 1);
  f.screen.Write("A" + std::string(9, ' ') + "B");
  EXPECT_EQ(f.Render(), "\x1B[5H\x1B[30;43mA \x1B[8bB");
  for (int c = 1; c <= 11; ++c) EXPECT_EQ(f.vt.At(5, c).bg, 3) << "column " << c;
  EXPECT_EQ(f.vt.At(5, 12).bg, 0);
  // Four blanks cost less as blanks than as a repeat.
  f.screen.Locate(6, 1);
  f.screen.Write("C    D");
  EXPECT_EQ(f.Render(), "\r\nC    D");
}

// A list of lines over ruled graphics, its highlight moved, lines shortened
// and single blanks changed: with repeats the terminal must show exactly
// what it shows when every cell is written.
TEST(RendererTest, RepeatsLeaveTheScreenAsWrittenCellsDo) {
  TextScreen screen;
  GraphicsPlane graphics;
  for (int y = 48; y <= 352; y += 16) graphics.Line(0, y, 639, y, 7, 0xCCCC);
  graphics.Box(0, 32, 639, 367, 7);
  graphics.Line(144, 32, 144, 367, 7);
  graphics.Line(256, 32, 256, 367, 7);
  auto line = [&](int r, bool highlighted, const std::string& text) {
    screen.SetColour(highlighted ? 0 : 7, highlighted ? 6 : 0);
    screen.Locate(r, 1);
    screen.Write(sjis::Fit(text, 80));
  };
  for (int r = 3; r <= 23; ++r)
    line(r, r == 5, " " + Sj("山田太郎") + "          03-1234-5678  " + Sj("東京都千代田区1-1"));
  const std::vector<std::function<void()>> steps = {
      [] {},
      [&] {
        line(5, false, screen.RowBytes(5));
        line(6, true, screen.RowBytes(6));
      },
      [&] { line(6, true, " " + Sj("田中")); },
      [&] { line(7, false, " x"); },
      [&] {
        line(8, false, " x");
        screen.SetColour(0, 6);
        screen.Locate(8, 60);
        screen.Write(std::string(10, ' '));
      },
      [&] {
        screen.SetColour(0, 6);
        screen.Locate(6, 40);
        screen.Write("Z");
      },
      [&] {
        screen.SetColour(0, 6);
        screen.Locate(6, 40);
        screen.Write(" ");
      },
      [&] { line(6, false, screen.RowBytes(6)); },
  };
  Renderer plain(RenderOptions{1, Charset::kUtf8, true});
  Renderer repeating(RenderOptions{1, Charset::kUtf8, true, true});
  e2e::VtScreen want(25, 80), got(25, 80);
  std::size_t plain_bytes = 0, repeating_bytes = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    steps[i]();
    std::string a = plain.Render(screen, graphics), b = repeating.Render(screen, graphics);
    want.Feed(a);
    got.Feed(b);
    plain_bytes += a.size();
    repeating_bytes += b.size();
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const e2e::VtCell &x = want.At(r, c), &y = got.At(r, c);
        ASSERT_TRUE(x.ch == y.ch && x.fg == y.fg && x.bg == y.bg && x.reverse == y.reverse &&
                    x.underline == y.underline && x.overline == y.overline &&
                    x.bright == y.bright && x.bg_bright == y.bg_bright)
            << "step " << i << ", row " << r << ", column " << c << ": '" << y.ch << "' for '"
            << x.ch << "'";
      }
    }
  }
  EXPECT_LT(repeating_bytes, plain_bytes);
}

// Only the rows changed since the last frame are looked at: the text's
// rows, and those whose graphics changed under unchanged text.
TEST(RendererTest, RowsWhoseGraphicsChangedAreDrawnAgainUnderTheirText) {
  Fixture f;
  for (int r = 3; r <= 23; ++r) {
    f.screen.Locate(r, 1);
    f.screen.Write("row " + std::to_string(r));
  }
  f.Render();
  f.graphics.Line(0, 16 * 10 - 1, 639, 16 * 10 - 1, 7);  // along the bottom of row 10
  std::string out = f.Render();
  EXPECT_EQ(out.rfind("\x1B[10H", 0), 0u) << out;
  EXPECT_EQ(out.find("\x1B[11;"), std::string::npos) << out;
  for (int c = 1; c <= 80; ++c) ASSERT_TRUE(f.vt.At(10, c).underline) << c;
  EXPECT_FALSE(f.vt.At(11, 1).underline);
  f.graphics.Clear();
  f.Render();
  for (int c = 1; c <= 80; ++c) ASSERT_FALSE(f.vt.At(10, c).underline) << c;
  EXPECT_EQ(f.vt.Row(10).substr(0, 6), "row 10");
}

// A list's lines moved up and down by one, two and three, the whole list
// and a part of it: a renderer that scrolls the terminal's region leaves
// the screen cell for cell as one that writes every changed row, in fewer
// bytes, by a count and a line at a time alike, with bce and without.
TEST(RendererTest, RowsThatMoveTogetherAreScrolledInTheTerminal) {
  TextScreen screen;
  GraphicsPlane graphics;
  graphics.Box(0, 32, 639, 367, 7);
  graphics.Line(144, 32, 144, 367, 7);
  int top = 0;  // the card on row 3
  auto draw = [&](int first_row, int last_row, int cursor) {
    for (int r = first_row; r <= last_row; ++r) {
      int card = top + r - 3;
      bool highlighted = card == cursor;
      screen.SetColour(highlighted ? 0 : 7, highlighted ? 6 : 0);
      screen.Locate(r, 1);
      screen.Write(sjis::Fit(" " + Sj(card % 2 ? "山田" : "鈴木") + std::to_string(card) +
                                 "        03-1234-" + std::to_string(1000 + card),
                             80));
    }
  };
  struct Step {
    int top, first_row, last_row, cursor;
  };
  const Step steps[] = {
      {0, 3, 23, 20}, {1, 3, 23, 21}, {2, 3, 23, 22}, {4, 3, 23, 24}, {7, 3, 23, 27},
      {6, 3, 23, 6},  {5, 3, 23, 5},  {3, 3, 23, 3},  {4, 10, 15, 12}, {4, 3, 23, 12},
  };
  const struct {
    const char* what;
    RenderOptions options;
  } scrolling[] = {
      {"by a count", RenderOptions{1, Charset::kUtf8, true, false, true, true, true}},
      {"a line at a time", RenderOptions{1, Charset::kUtf8, true, false, true, true, false}},
      {"without bce", RenderOptions{1, Charset::kUtf8, true, false, false, true, true}},
  };
  for (const auto& way : scrolling) {
    SCOPED_TRACE(way.what);
    top = 0;
    screen.Clear();
    Renderer plain(RenderOptions{1, Charset::kUtf8, true, false, way.options.bce});
    Renderer scroller(way.options);
    e2e::VtScreen want(25, 80), got(25, 80);
    std::size_t plain_bytes = 0, scroller_bytes = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      top = steps[i].top;
      draw(steps[i].first_row, steps[i].last_row, steps[i].cursor);
      std::string a = plain.Render(screen, graphics), b = scroller.Render(screen, graphics);
      want.Feed(a);
      got.Feed(b);
      if (i > 0) {
        plain_bytes += a.size();
        scroller_bytes += b.size();
      }
      for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
          const e2e::VtCell &x = want.At(r, c), &y = got.At(r, c);
          // A blank's foreground shows nowhere (an erased cell has the
          // terminal's own); a line under or over it is drawn in it.
          const bool blank = x.ch == " " && !x.underline && !x.overline;
          ASSERT_TRUE(x.ch == y.ch && (blank || x.fg == y.fg) && x.bg == y.bg &&
                      x.reverse == y.reverse && x.underline == y.underline &&
                      x.overline == y.overline && (blank || x.bright == y.bright) &&
                      x.bg_bright == y.bg_bright)
              << "step " << i << ", row " << r << ", column " << c << ": '" << y.ch << "' for '"
              << x.ch << "'";
        }
      }
    }
    EXPECT_LT(scroller_bytes * 3, plain_bytes * 2) << scroller_bytes << " against " << plain_bytes;
  }
}

}  // namespace
}  // namespace veln::terminal
