#include "platform/window/frame_renderer.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "platform/window/box_glyphs.h"
#include "support/test_program.h"

namespace veln::window {
namespace {

// A font of three glyphs: "A", あ (16 wide, halves unlike) and Greek Α
// (8 wide, though Shift-JIS gives it two cells).
const char* kFont =
    "0041:0000000018242442427E424242420000\n"
    "0391:0000000018242442427E424242420000\n"
    "3042:00000100010001601F800200022003F806240A421282210222041C0800300000\n";

constexpr Rgb kBlack = 0x000000;

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() : renderer(font) { font.AddText(kFont); }
  const Pixels& Draw(const TextScreen& s, const GraphicsPlane& g, Overlay o = {}) {
    renderer.Render(s, g, o, frame);
    return frame;
  }
  Unifont font;
  FrameRenderer renderer;
  TextScreen screen;
  GraphicsPlane graphics;
  Pixels frame;
};

// The program's own screens, with a font that has no glyphs, so every text
// cell is blank and only the graphics plane and the frame characters show.
class ProgramFrameTest : public ::testing::Test {
 protected:
  ProgramFrameTest() : renderer(font) {}
  const Pixels& Draw() {
    Overlay no_cursor;
    no_cursor.cursor = false;
    renderer.Render(p.hm.screen, p.hm.graphics, no_cursor, frame);
    return frame;
  }
  Unifont font;
  FrameRenderer renderer;
  test::TestProgram p;
  Pixels frame;
};

TEST_F(ProgramFrameTest, TitleBandLiesBehindRowOneOnly) {
  p.Run();
  const Pixels& f = Draw();
  for (int x : {0, 320, 639}) {
    EXPECT_EQ(f.At(x, 0), GraphicsColour(3)) << x;
    EXPECT_EQ(f.At(x, 15), GraphicsColour(3)) << x;
  }
  EXPECT_EQ(f.At(0, 16), kBlack);
  EXPECT_EQ(f.At(639, 16), kBlack);
}

TEST_F(ProgramFrameTest, GuideBoxIsDottedEveryOtherDot) {
  p.Run();
  const Pixels& f = Draw();
  // The top and bottom lines of the box around rows 24 and 25 (y 368 and 399).
  for (int y : {368, 399}) {
    for (int x = 16; x < 40; ++x)
      EXPECT_EQ(f.At(x, y), x % 2 == 0 ? GraphicsColour(6) : kBlack) << x << "," << y;
  }
  // Inside the box nothing is drawn.
  EXPECT_EQ(f.At(100, 380), kBlack);
}

TEST_F(ProgramFrameTest, ListRulesAreTwoOnTwoOff) {
  p.Keys({"L"}).Run();
  const Pixels& f = Draw();
  // The rule on the top dot line of row 4, between the solid edges.
  for (int x = 16; x < 40; ++x) EXPECT_EQ(f.At(x, 48), x % 4 < 2 ? GraphicsColour(7) : kBlack) << x;
  for (int x = 16; x < 40; ++x) EXPECT_EQ(f.At(x, 49), kBlack) << x;
  // The solid bars in colour 15: the top rule and the left edge.
  EXPECT_EQ(f.At(300, 367), GraphicsColour(15));  // row 3 is the reversed cursor line
  EXPECT_EQ(f.At(1, 200), GraphicsColour(15));
  EXPECT_EQ(f.At(144, 200), GraphicsColour(15));
}

TEST_F(FrameTest, NormalCellShowsItsDotsOverTheGraphics) {
  graphics.FilledBox(0, 0, 7, 15, 2);
  screen.SetColour(15, 0);  // foreground 15 is 7
  screen.Write("A");
  const Pixels& f = Draw(screen, graphics);
  // "A": row 4 is 0x18, dots 3 and 4.
  EXPECT_EQ(f.At(3, 4), TextColour(7));
  EXPECT_EQ(f.At(4, 4), TextColour(7));
  EXPECT_EQ(f.At(2, 4), GraphicsColour(2));
  EXPECT_EQ(f.At(0, 0), GraphicsColour(2));
  EXPECT_EQ(f.At(8, 0), kBlack);  // the next cell has no graphics under it
}

TEST_F(FrameTest, ReverseCellIsFilledAndItsGlyphShowsThePlane) {
  graphics.FilledBox(8, 0, 15, 7, 4);  // the upper half of the second cell
  screen.SetColour(0, 6);
  screen.Write("AA");
  const Pixels& f = Draw(screen, graphics);
  EXPECT_EQ(f.At(0, 0), TextColour(6));
  EXPECT_EQ(f.At(3, 4), kBlack);  // a glyph dot: the plane, empty here
  EXPECT_EQ(f.At(2, 4), TextColour(6));
  EXPECT_EQ(f.At(8 + 3, 4), GraphicsColour(4));  // a glyph dot over the red box
  EXPECT_EQ(f.At(8 + 2, 4), TextColour(6));
  EXPECT_EQ(f.At(8 + 1, 10), kBlack);  // "A" row 10 is 0x42: dots 1 and 6
  EXPECT_EQ(f.At(8 + 6, 10), kBlack);
  EXPECT_EQ(f.At(8 + 2, 10), TextColour(6));
}

TEST_F(FrameTest, DoubleByteGlyphSpansTwoCells) {
  screen.Locate(2, 10);
  screen.Write(test::Sj("あ"));
  const Pixels& f = Draw(screen, graphics);
  const Glyph* g = font.Find(0x3042);
  ASSERT_NE(g, nullptr);
  int x0 = 72, y0 = 16;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(f.At(x0 + x, y0 + y), g->Dot(x, y) ? TextColour(7) : kBlack) << x << "," << y;
  // Both halves carry dots: the glyph is not cut at the cell's edge.
  int left = 0, right = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      left += g->Dot(x, y);
      right += g->Dot(x + 8, y);
    }
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
}

TEST_F(FrameTest, NarrowGlyphOfADoubleByteCharacterIsCentred) {
  screen.Write(test::Sj("Α"));  // Greek, 8 dots wide in the font
  const Pixels& f = Draw(screen, graphics);
  EXPECT_EQ(f.At(4 + 3, 4), TextColour(7));
  EXPECT_EQ(f.At(4 + 4, 4), TextColour(7));
  EXPECT_EQ(f.At(3, 4), kBlack);
}

TEST_F(FrameTest, HalfCharactersAndControlBytesAreBlank) {
  // A lead byte before a blank, a lead byte in column 80, a lead byte left
  // by a cut and then a frame character written after it, and a control byte.
  screen.Write(std::string("\x82 A"));
  screen.Locate(1, 80);
  screen.Write("\x82");
  screen.Locate(2, 1);
  screen.Write(std::string("\x82"));  // half of a character, then ┃
  screen.Write(std::string("\x86\xA5"));
  screen.Locate(3, 1);
  screen.Write(std::string("\x07"));
  const Pixels& f = Draw(screen, graphics);
  auto cell_blank = [&](int row, int column) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (f.At((column - 1) * 8 + x, (row - 1) * 16 + y) != kBlack) return false;
    return true;
  };
  EXPECT_TRUE(cell_blank(1, 1));
  EXPECT_EQ(f.At(16 + 3, 4), TextColour(7));  // the "A" after them is drawn
  EXPECT_TRUE(cell_blank(1, 80));
  EXPECT_TRUE(cell_blank(2, 1));
  EXPECT_EQ(f.At(8 + 7, 16 + 5), TextColour(7));  // ┃ in columns 2 and 3
  EXPECT_EQ(f.At(8 + 8, 16 + 5), TextColour(7));
  EXPECT_TRUE(cell_blank(3, 1));
}

// A character's second half written over by a byte that happens to be the
// same: the first half left alone shows as a blank, whatever follows it
// (the search prompt's "［" under the guide lines is the case in the program).
TEST_F(FrameTest, AHalfWhosePartnerWasWrittenOverIsBlank) {
  screen.Locate(24, 2);
  screen.Write("\x82\xA0");  // あ in columns 2 and 3
  screen.Locate(24, 3);
  screen.Write("\xA0");  // a byte of its own in column 3
  const Pixels& f = Draw(screen, graphics);
  for (int column : {2, 3})
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(f.At((column - 1) * 8 + x, 23 * 16 + y), kBlack)
            << "column " << column << " dot " << x << "," << y;
}

TEST_F(FrameTest, BoxCornerJoinsItsNeighbours) {
  // ┏━ over ┃, and ┠─ below: heavy lines two dots, light one.
  screen.Locate(1, 1);
  screen.Write(std::string("\x86\xB1\x86\xA3"));
  screen.Locate(2, 1);
  screen.Write(std::string("\x86\xA5"));
  screen.Locate(3, 1);
  screen.Write(std::string("\x86\xC2\x86\xA2"));
  const Pixels& f = Draw(screen, graphics);
  Rgb on = TextColour(7);
  // The corner's right arm runs into the horizontal next to it, rows 7 and 8.
  for (int x = 7; x < 32; ++x) {
    EXPECT_EQ(f.At(x, 7), on) << x;
    EXPECT_EQ(f.At(x, 8), on) << x;
    if (x > 8) {
      EXPECT_EQ(f.At(x, 9), kBlack) << x;
    }
  }
  // Nothing left of or above the corner.
  EXPECT_EQ(f.At(6, 7), kBlack);
  EXPECT_EQ(f.At(7, 6), kBlack);
  // Its down arm runs through row 2 into ┠, columns 7 and 8.
  for (int y = 7; y < 48; ++y) {
    EXPECT_EQ(f.At(7, y), on) << y;
    EXPECT_EQ(f.At(8, y), on) << y;
    if (y > 8 && y < 32) {
      EXPECT_EQ(f.At(9, y), kBlack) << y;
    }
  }
  // ┠'s light branch joins ─: one dot, row 7 of row 3.
  for (int x = 9; x < 32; ++x) {
    EXPECT_EQ(f.At(x, 32 + 7), on) << x;
    EXPECT_EQ(f.At(x, 32 + 8), kBlack) << x;
  }
}

TEST_F(FrameTest, CursorInvertsItsCell) {
  screen.Locate(5, 3);
  screen.ShowCursor(true);
  Overlay o;
  const Pixels& f = Draw(screen, graphics, o);
  EXPECT_EQ(f.At(16, 64), 0xFFFFFFu);
  EXPECT_EQ(f.At(23, 79), 0xFFFFFFu);
  EXPECT_EQ(f.At(24, 64), kBlack);
  o.cursor = false;
  EXPECT_EQ(Draw(screen, graphics, o).At(16, 64), kBlack);
}

TEST_F(FrameTest, CompositionIsDrawnAtTheCursorInsteadOfIt) {
  screen.Locate(4, 11);
  screen.ShowCursor(true);
  Overlay o;
  o.composition =
      "\xE3\x81\x82"
      "A";  // あA
  o.composition_caret = 2;
  const Pixels& f = Draw(screen, graphics, o);
  int x0 = 80, y0 = 48;
  EXPECT_EQ(f.At(x0, y0), TextColour(1));               // the blue ground
  EXPECT_EQ(f.At(x0 + 5, y0 + 15), TextColour(7));      // the underline
  EXPECT_EQ(f.At(x0 + 16 + 3, y0 + 4), TextColour(7));  // "A" after the wide あ
  EXPECT_EQ(f.At(x0 + 24, y0 + 5), 0xFFFFFFu);          // the caret after both
}

TEST_F(FrameTest, FlashInvertsEverything) {
  Overlay o;
  o.flash = true;
  const Pixels& f = Draw(screen, graphics, o);
  EXPECT_EQ(f.At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(f.At(639, 399), 0xFFFFFFu);
}

TEST(FrameGateTest, DrawsOnlyWhatChanged) {
  TextScreen screen;
  GraphicsPlane graphics;
  Overlay overlay;
  FrameGate gate;
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));  // the first frame
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  screen.Write("x");
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  // The same cells written again, the same line drawn again: nothing to draw.
  screen.Locate(1, 1);
  screen.Write("x");
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  graphics.Line(0, 0, 10, 0, 7);
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  graphics.Line(0, 0, 10, 0, 7);
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  screen.SetColour(0, 7);
  screen.Locate(1, 1);
  screen.Write("x");  // the same byte in another colour
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  screen.Locate(3, 3);
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  screen.ShowCursor(true);
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  overlay.composition = "a";
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  overlay.flash = true;
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  gate.Invalidate();
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
}

TEST(BoxGlyphTest, EveryArmMeetsTheCellEdgeAtTheCentre) {
  // Each box character: an arm of weight w sets exactly dots 7..7+w-1 on
  // its edge, so two neighbours whose arms agree join without a step.
  for (char32_t c = 0x2500; c <= 0x254B; ++c) {
    Glyph g = BoxGlyph(c);
    ASSERT_EQ(g.width, 16);
    auto edge = [&](int side, int i) {
      switch (side) {
        case 0:
          return g.Dot(i, 0);  // up
        case 1:
          return g.Dot(15, i);  // right
        case 2:
          return g.Dot(i, 15);  // down
        default:
          return g.Dot(0, i);  // left
      }
    };
    for (int side = 0; side < 4; ++side) {
      int count = 0;
      for (int i = 0; i < 16; ++i) count += edge(side, i);
      if (count == 0) continue;
      EXPECT_TRUE(edge(side, 7)) << std::hex << static_cast<unsigned>(c) << " side " << side;
      EXPECT_LE(count, 2) << std::hex << static_cast<unsigned>(c) << " side " << side;
      if (count == 2) {
        EXPECT_TRUE(edge(side, 8));
      }
    }
  }
}

TEST(BoxGlyphTest, ShapesOfTheCardFrame) {
  struct Case {
    char32_t c;
    bool up, right, down, left;
    int horizontal_weight, vertical_weight;
  };
  const Case cases[] = {
      {0x2500, false, true, false, true, 1, 0},  // ─
      {0x2501, false, true, false, true, 2, 0},  // ━
      {0x2502, true, false, true, false, 0, 1},  // │
      {0x250F, false, true, true, false, 2, 2},  // ┏
      {0x251B, true, false, false, true, 2, 2},  // ┛
      {0x2520, true, true, true, false, 1, 2},   // ┠
      {0x252F, false, true, true, true, 2, 1},   // ┯
      {0x2534, true, true, false, true, 1, 1},   // ┴
      {0x253C, true, true, true, true, 1, 1},    // ┼
  };
  for (const Case& k : cases) {
    Glyph g = BoxGlyph(k.c);
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(k.c)));
    EXPECT_EQ(g.Dot(7, 0), k.up);
    EXPECT_EQ(g.Dot(15, 7), k.right);
    EXPECT_EQ(g.Dot(7, 15), k.down);
    EXPECT_EQ(g.Dot(0, 7), k.left);
    if (k.right) {
      EXPECT_EQ(g.Dot(15, 8), k.horizontal_weight == 2);
    }
    if (k.down) {
      EXPECT_EQ(g.Dot(8, 15), k.vertical_weight == 2);
    }
    // No dot outside the strokes through the centre.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if ((x < 7 || x > 8) && (y < 7 || y > 8)) {
          ASSERT_FALSE(g.Dot(x, y)) << x << "," << y;
        }
  }
}

}  // namespace
}  // namespace veln::window
