#include "platform/graphics_plane.h"

#include <gtest/gtest.h>

#include <string>

namespace veln {
namespace {

// Row y from x = 0 to `width`, one character a dot: its colour in hex (0: clear).
std::string RowOf(const GraphicsPlane& g, int y, int width) {
  std::string out;
  for (int x = 0; x < width; ++x) out += "0123456789ABCDEF"[g.At(x, y)];
  return out;
}

TEST(GraphicsPlane, HorizontalLinesTurnThePatternFromTheirFirstDot) {
  struct Case {
    int x1, x2;
    std::uint16_t pattern;
    const char* row;  // y = 5, x = 0-11
  } cases[] = {
      {0, 11, 0xFFFF, "777777777777"},
      {0, 11, 0xAAAA, "707070707070"},
      {11, 0, 0xAAAA, "070707070707"},  // right to left: bit 15 at x = 11
      {-3, 11, 0xAAAA, "070707070707"},  // the dots off the plane still turn it
      {4, 4, 0xFFFF, "000070000000"},
      {2, 6, 0x9000, "007007000000"},  // bits 15, 12: x = 2, 5
  };
  for (const auto& c : cases) {
    GraphicsPlane g;
    g.Line(c.x1, 5, c.x2, 5, 7, c.pattern);
    EXPECT_EQ(RowOf(g, 5, 12), c.row) << c.x1 << "-" << c.x2;
    EXPECT_TRUE(g.RowUsed(5));
    EXPECT_FALSE(g.RowUsed(4));
  }
}

TEST(GraphicsPlane, WhatFallsOffThePlaneLeavesItsRowsUnused) {
  GraphicsPlane g;
  g.Line(-20, 7, -1, 7, 3);
  g.Line(0, 400, 639, 400, 3);
  g.FilledBox(700, 10, 800, 20, 3);
  for (int y = 0; y < kGraphicsHeight; ++y) ASSERT_FALSE(g.RowUsed(y)) << y;
}

TEST(GraphicsPlane, AFilledBoxIsClippedAndTakesTheLowFourBits) {
  GraphicsPlane g;
  g.FilledBox(8, -5, 2, 1, 0x1C);  // corners in any order
  for (int y : {0, 1}) EXPECT_EQ(RowOf(g, y, 10), "00CCCCCCC0") << y;
  EXPECT_EQ(RowOf(g, 2, 10), "0000000000");
  EXPECT_TRUE(g.RowUsed(1));
  EXPECT_FALSE(g.RowUsed(2));
}

// The renderers read only the cells marked as drawn on: every cell that
// holds a dot must be marked, whatever drew it, and a Clear unmarks them.
TEST(GraphicsPlane, EveryCellWithADotIsMarkedAsUsed) {
  auto unmarked_dots = [](const GraphicsPlane& g) {
    int n = 0;
    for (int y = 0; y < kGraphicsHeight; ++y)
      for (int x = 0; x < kGraphicsWidth; ++x) {
        const GraphicsPlane::CellMask& m = g.CellsUsed(y);
        bool marked = m[static_cast<std::size_t>(x / 512)] >> (x / 8 % 64) & 1;
        if (g.At(x, y) && !marked) ++n;
      }
    return n;
  };
  GraphicsPlane g;
  g.Line(3, 17, 637, 17, 5, 0xAAAA);   // dotted, across both words of the mask
  g.Line(639, 2, 639, 390, 6);         // the last column
  g.Line(10, 30, 600, 200, 2, 0xF0F0);  // a slant
  g.Box(0, 368, 639, 399, 6, 0xAAAA);
  g.FilledBox(500, 40, 530, 60, 3);
  g.Line(700, 50, -40, 50, 4);  // clipped at both ends, drawn leftwards
  EXPECT_EQ(unmarked_dots(g), 0);
  EXPECT_EQ(g.CellsUsed(17)[1] >> (79 - 64) & 1, 1u);  // x 637 is in column 80
  EXPECT_EQ(g.CellsUsed(250)[0], 0u);  // only the last column is drawn there
  EXPECT_EQ(g.CellsUsed(250)[1], 1ull << (79 - 64));
  g.Clear();
  for (int y = 0; y < kGraphicsHeight; ++y) ASSERT_FALSE(g.RowUsed(y)) << y;
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; x += 7) ASSERT_EQ(g.At(x, y), 0) << x << "," << y;
}

}  // namespace
}  // namespace veln
