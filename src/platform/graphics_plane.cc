/*
 * Draws lines, boxes and filled rectangles into the array of dots and keeps two records beside it.
 * A row's cell mask gains a bit wherever a dot is written, even in colour 0; Clear wipes only the
 * rows it marks, so a write that skipped the mask could outlive a Clear. The generation count
 * rises with each line, fill or clear, whether or not a dot changed.
 */
#include "platform/graphics_plane.h"

#include <algorithm>
#include <cstdlib>

namespace veln {

void GraphicsPlane::Clear() {
  // Only rows drawn on are cleared: the others' pages stay untouched.
  for (int y = 0; y < kGraphicsHeight; ++y) {
    CellMask& used = cells_used_[static_cast<std::size_t>(y)];
    if (!(used[0] | used[1])) continue;
    auto row = dots_.begin() + y * kGraphicsWidth;
    std::fill(row, row + kGraphicsWidth, 0);
    used = {};
  }
  ++generation_;
}

void GraphicsPlane::Set(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight) return;
  dots_[static_cast<std::size_t>(y * kGraphicsWidth + x)] =
      static_cast<std::uint8_t>(colour & 0x0F);
  // Dot x = 600 lies in cell 75, which is bit 11 of word 1.
  cells_used_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 512)] |= 1ull << (x / 8 % 64);
}

void GraphicsPlane::MarkUsed(int y, int x1, int x2) {
  CellMask& used = cells_used_[static_cast<std::size_t>(y)];
  for (int c = x1 / 8; c <= x2 / 8; ++c) used[static_cast<std::size_t>(c / 64)] |= 1ull << (c % 64);
}

void GraphicsPlane::Line(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern) {
  if (y1 == y2) {
    // A horizontal line, as Bresenham draws it, straight into its row.
    if (y1 >= 0 && y1 < kGraphicsHeight) {
      std::uint8_t* row = dots_.data() + y1 * kGraphicsWidth;
      int lo = kGraphicsWidth, hi = -1;
      int step = x1 <= x2 ? 1 : -1;
      // Dots off the plane are walked too, so a clipped line keeps its pattern in phase; adding 15
      // modulo 16 steps the bit down from 15 to 0 and round again.
      for (int x = x1, bit = 15;; x += step, bit = (bit + 15) % 16) {
        if ((pattern & (1u << bit)) && x >= 0 && x < kGraphicsWidth) {
          row[x] = static_cast<std::uint8_t>(colour & 0x0F);
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
        if (x == x2) break;
      }
      // With no dot drawn, lo stays above hi and the row's mask is left alone.
      if (lo <= hi) MarkUsed(y1, lo, hi);
    }
    ++generation_;
    return;
  }
  // Bresenham; the pattern turns once per dot, bit 15 first.
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int bit = 15;
  for (;;) {
    if (pattern & (1u << bit)) Set(x1, y1, colour);
    bit = (bit + 15) % 16;
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    // Both tests use the e2 taken before either step, so one pass can move x and y together for a
    // diagonal dot.
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
  ++generation_;
}

// Each side is a line of its own, so the pattern starts afresh at bit 15 on all four.
void GraphicsPlane::Box(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern) {
  Line(x1, y1, x2, y1, colour, pattern);
  Line(x2, y1, x2, y2, colour, pattern);
  Line(x1, y2, x2, y2, colour, pattern);
  Line(x1, y1, x1, y2, colour, pattern);
}

void GraphicsPlane::FilledBox(int x1, int y1, int x2, int y2, int colour) {
  // Corners may come in either order; a box wholly beside the plane ends with left above right and
  // fills nothing.
  int left = std::max(0, std::min(x1, x2)), right = std::min(kGraphicsWidth - 1, std::max(x1, x2));
  int top = std::max(0, std::min(y1, y2)), bottom = std::min(kGraphicsHeight - 1, std::max(y1, y2));
  if (left <= right) {
    for (int y = top; y <= bottom; ++y) {
      std::fill_n(dots_.begin() + y * kGraphicsWidth + left, right - left + 1,
                  static_cast<std::uint8_t>(colour & 0x0F));
      MarkUsed(y, left, right);
    }
  }
  ++generation_;
}

}  // namespace veln
