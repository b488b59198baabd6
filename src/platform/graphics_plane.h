// The 640x400 graphics plane beneath the text: one colour number per dot.
//
// x grows to the right, y downwards; text row r covers y = 16(r-1) to
// 16r-1 and column c covers x = 8(c-1) to 8c-1. Lines take a 16-bit pattern
// whose bit 15 is the first dot; a clear bit leaves the dot as it was.
// Everything is clipped to the plane.
#pragma once

#include <cstdint>
#include <vector>

namespace veln {

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 400;

class GraphicsPlane {
 public:
  GraphicsPlane() : dots_(kGraphicsWidth * kGraphicsHeight, 0) {}

  void Clear();
  void Line(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern = 0xFFFF);
  void Box(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern = 0xFFFF);
  void FilledBox(int x1, int y1, int x2, int y2, int colour);

  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight) return 0;
    return dots_[static_cast<std::size_t>(y * kGraphicsWidth + x)];
  }
  std::uint64_t Generation() const { return generation_; }

  friend bool operator==(const GraphicsPlane& a, const GraphicsPlane& b) { return a.dots_ == b.dots_; }

 private:
  void Set(int x, int y, int colour);

  std::vector<std::uint8_t> dots_;
  std::uint64_t generation_ = 0;
};

}  // namespace veln
