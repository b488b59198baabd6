#include "platform/window/box_glyphs.h"

#include <algorithm>
#include <cstdint>

namespace veln::window {

namespace {

// Each character's arms, 0 none, 1 light, 2 heavy, and its dashes (0 none,
// 3 or 4 dashes a cell), from the Unicode names.
struct Shape {
  std::uint8_t up, right, down, left, dashes;
};

constexpr Shape kShapes[] = {
    {0, 1, 0, 1, 0},  // U+2500 light horizontal
    {0, 2, 0, 2, 0},  // U+2501 heavy horizontal
    {1, 0, 1, 0, 0},  // U+2502 light vertical
    {2, 0, 2, 0, 0},  // U+2503 heavy vertical
    {0, 1, 0, 1, 3},  // U+2504 light triple dash horizontal
    {0, 2, 0, 2, 3},  // U+2505 heavy triple dash horizontal
    {1, 0, 1, 0, 3},  // U+2506 light triple dash vertical
    {2, 0, 2, 0, 3},  // U+2507 heavy triple dash vertical
    {0, 1, 0, 1, 4},  // U+2508 light quadruple dash horizontal
    {0, 2, 0, 2, 4},  // U+2509 heavy quadruple dash horizontal
    {1, 0, 1, 0, 4},  // U+250A light quadruple dash vertical
    {2, 0, 2, 0, 4},  // U+250B heavy quadruple dash vertical
    {0, 1, 1, 0, 0},  // U+250C light down and right
    {0, 2, 1, 0, 0},  // U+250D down light and right heavy
    {0, 1, 2, 0, 0},  // U+250E down heavy and right light
    {0, 2, 2, 0, 0},  // U+250F heavy down and right
    {0, 0, 1, 1, 0},  // U+2510 light down and left
    {0, 0, 1, 2, 0},  // U+2511 down light and left heavy
    {0, 0, 2, 1, 0},  // U+2512 down heavy and left light
    {0, 0, 2, 2, 0},  // U+2513 heavy down and left
    {1, 1, 0, 0, 0},  // U+2514 light up and right
    {1, 2, 0, 0, 0},  // U+2515 up light and right heavy
    {2, 1, 0, 0, 0},  // U+2516 up heavy and right light
    {2, 2, 0, 0, 0},  // U+2517 heavy up and right
    {1, 0, 0, 1, 0},  // U+2518 light up and left
    {1, 0, 0, 2, 0},  // U+2519 up light and left heavy
    {2, 0, 0, 1, 0},  // U+251A up heavy and left light
    {2, 0, 0, 2, 0},  // U+251B heavy up and left
    {1, 1, 1, 0, 0},  // U+251C light vertical and right
    {1, 2, 1, 0, 0},  // U+251D vertical light and right heavy
    {2, 1, 1, 0, 0},  // U+251E up heavy and right down light
    {1, 1, 2, 0, 0},  // U+251F down heavy and right up light
    {2, 1, 2, 0, 0},  // U+2520 vertical heavy and right light
    {2, 2, 1, 0, 0},  // U+2521 down light and right up heavy
    {1, 2, 2, 0, 0},  // U+2522 up light and right down heavy
    {2, 2, 2, 0, 0},  // U+2523 heavy vertical and right
    {1, 0, 1, 1, 0},  // U+2524 light vertical and left
    {1, 0, 1, 2, 0},  // U+2525 vertical light and left heavy
    {2, 0, 1, 1, 0},  // U+2526 up heavy and left down light
    {1, 0, 2, 1, 0},  // U+2527 down heavy and left up light
    {2, 0, 2, 1, 0},  // U+2528 vertical heavy and left light
    {2, 0, 1, 2, 0},  // U+2529 down light and left up heavy
    {1, 0, 2, 2, 0},  // U+252A up light and left down heavy
    {2, 0, 2, 2, 0},  // U+252B heavy vertical and left
    {0, 1, 1, 1, 0},  // U+252C light down and horizontal
    {0, 1, 1, 2, 0},  // U+252D left heavy and right down light
    {0, 2, 1, 1, 0},  // U+252E right heavy and left down light
    {0, 2, 1, 2, 0},  // U+252F down light and horizontal heavy
    {0, 1, 2, 1, 0},  // U+2530 down heavy and horizontal light
    {0, 1, 2, 2, 0},  // U+2531 right light and left down heavy
    {0, 2, 2, 1, 0},  // U+2532 left light and right down heavy
    {0, 2, 2, 2, 0},  // U+2533 heavy down and horizontal
    {1, 1, 0, 1, 0},  // U+2534 light up and horizontal
    {1, 1, 0, 2, 0},  // U+2535 left heavy and right up light
    {1, 2, 0, 1, 0},  // U+2536 right heavy and left up light
    {1, 2, 0, 2, 0},  // U+2537 up light and horizontal heavy
    {2, 1, 0, 1, 0},  // U+2538 up heavy and horizontal light
    {2, 1, 0, 2, 0},  // U+2539 right light and left up heavy
    {2, 2, 0, 1, 0},  // U+253A left light and right up heavy
    {2, 2, 0, 2, 0},  // U+253B heavy up and horizontal
    {1, 1, 1, 1, 0},  // U+253C light vertical and horizontal
    {1, 1, 1, 2, 0},  // U+253D left heavy and right vertical light
    {1, 2, 1, 1, 0},  // U+253E right heavy and left vertical light
    {1, 2, 1, 2, 0},  // U+253F vertical light and horizontal heavy
    {2, 1, 1, 1, 0},  // U+2540 up heavy and down horizontal light
    {1, 1, 2, 1, 0},  // U+2541 down heavy and up horizontal light
    {2, 1, 2, 1, 0},  // U+2542 vertical heavy and horizontal light
    {2, 1, 1, 2, 0},  // U+2543 left up heavy and right down light
    {2, 2, 1, 1, 0},  // U+2544 right up heavy and left down light
    {1, 1, 2, 2, 0},  // U+2545 left down heavy and right up light
    {1, 2, 2, 1, 0},  // U+2546 right down heavy and left up light
    {2, 2, 1, 2, 0},  // U+2547 down light and up horizontal heavy
    {1, 2, 2, 2, 0},  // U+2548 up light and down horizontal heavy
    {2, 1, 2, 2, 0},  // U+2549 right light and left vertical heavy
    {2, 2, 2, 1, 0},  // U+254A left light and right vertical heavy
    {2, 2, 2, 2, 0},  // U+254B heavy vertical and horizontal
};

constexpr int kCentre = 7;  // the first dot of every stroke

// Which of the 16 dots along a dashed line are set: three dashes of three
// dots, or four of two.
bool DashDot(int dashes, int i) {
  constexpr std::uint16_t kTriple = 0x739C, kQuadruple = 0x6666;
  if (dashes == 0) return true;
  return ((dashes == 3 ? kTriple : kQuadruple) >> (15 - i)) & 1;
}

}  // namespace

Glyph BoxGlyph(char32_t c) {
  const Shape& s = kShapes[c - 0x2500];
  Glyph g;
  g.width = 16;
  auto set = [&](int x, int y) {
    g.rows[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(1u << (15 - x));
  };
  int vertical = std::max(s.up, s.down), horizontal = std::max(s.left, s.right);
  // The far edge of the strokes an arm meets at the centre.
  int vertical_end = kCentre + (vertical == 2 ? 1 : 0);
  int horizontal_end = kCentre + (horizontal == 2 ? 1 : 0);
  for (int w = 0; w < s.left; ++w)
    for (int x = 0; x <= vertical_end; ++x)
      if (DashDot(s.dashes, x)) set(x, kCentre + w);
  for (int w = 0; w < s.right; ++w)
    for (int x = kCentre; x < 16; ++x)
      if (DashDot(s.dashes, x)) set(x, kCentre + w);
  for (int w = 0; w < s.up; ++w)
    for (int y = 0; y <= horizontal_end; ++y)
      if (DashDot(s.dashes, y)) set(kCentre + w, y);
  for (int w = 0; w < s.down; ++w)
    for (int y = kCentre; y < 16; ++y)
      if (DashDot(s.dashes, y)) set(kCentre + w, y);
  return g;
}

}  // namespace veln::window
