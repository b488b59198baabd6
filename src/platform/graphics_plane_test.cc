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

}  // namespace
}  // namespace veln
