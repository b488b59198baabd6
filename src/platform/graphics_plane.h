// The 640x400 graphics plane beneath the text: one colour number per dot.
//
// x grows to the right, y downwards; text row r covers y = 16(r-1) to
// 16r-1 and column c covers x = 8(c-1) to 8c-1. Lines take a 16-bit pattern
// whose bit 15 is the first dot; a clear bit leaves the dot as it was.
// Everything is clipped to the plane.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace veln {

// Memory from calloc, whose elements are left as calloc gave them (zero):
// the pages of a plane nobody draws on are never touched.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;  // already zero
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 400;

class GraphicsPlane {
 public:
  GraphicsPlane() : dots_(kGraphicsWidth * kGraphicsHeight) {}

  void Clear();
  void Line(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern = 0xFFFF);
  void Box(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern = 0xFFFF);
  void FilledBox(int x1, int y1, int x2, int y2, int colour);

  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= kGraphicsWidth || y >= kGraphicsHeight) return 0;
    return dots_[static_cast<std::size_t>(y * kGraphicsWidth + x)];
  }
  std::uint64_t Generation() const { return generation_; }
  // All dots, row by row (y * 640 + x): for backends that scan the plane.
  const std::uint8_t* Dots() const { return dots_.data(); }
  // The cells (eight dots wide) of row y drawn on since the last Clear:
  // bit c % 64 of word c / 64 for column c + 1. A cell not set has only
  // clear dots; one set may have them too (drawn over in colour 0).
  using CellMask = std::array<std::uint64_t, 2>;
  const CellMask& CellsUsed(int y) const { return cells_used_[static_cast<std::size_t>(y)]; }
  // False when no dot of row y has been drawn since the last Clear.
  bool RowUsed(int y) const {
    const CellMask& m = CellsUsed(y);
    return (m[0] | m[1]) != 0;
  }

  friend bool operator==(const GraphicsPlane& a, const GraphicsPlane& b) {
    return a.dots_ == b.dots_;
  }

 private:
  void Set(int x, int y, int colour);
  // Marks the cells that hold dots x1 to x2 (0 <= x1 <= x2 < 640) of row y.
  void MarkUsed(int y, int x1, int x2);

  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> dots_;
  std::array<CellMask, kGraphicsHeight> cells_used_{};
  std::uint64_t generation_ = 0;
};

}  // namespace veln
