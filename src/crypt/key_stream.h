// The key stream of the encrypted index files: a 24-bit linear congruential
// generator seeded from the password's numeric reading.
//
// The generator's state is 24 bits. A draw steps it and yields the state as
// a fraction of 2^24; a key byte is that fraction scaled to 0..255. Reseeding
// takes the 32-bit pattern of a single-precision number (sign bit included),
// mixes it down to a 24-bit state and draws once. docs/cipher.md gives every
// constant, so that another program can read and write these files.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veln {

inline constexpr std::uint32_t kKeyModulus = 1u << 24;
// Full period 2^24 (the increment is odd, the multiplier is 1 mod 4); the
// multiplier is 5 mod 8 and was chosen for its lattice structure.
inline constexpr std::uint32_t kKeyMultiplier = 5564229;  // 0x54E745
inline constexpr std::uint32_t kKeyIncrement = 3545463;   // 0x361977, about m(1/2 - sqrt(3)/6)
inline constexpr float kKeyScale = 256.0f;
inline constexpr float kKeyOffset = 0.0f;

// The 24-bit state a reseed with this 32-bit pattern starts from.
std::uint32_t ReseedState(std::uint32_t pattern);

class KeyStream {
 public:
  KeyStream() = default;
  KeyStream(const KeyStream&) = default;
  KeyStream& operator=(const KeyStream&) = default;
  // The state follows from the password: cleared when the stream goes.
  ~KeyStream();
  // Sets the state from x's bit pattern and returns the first draw.
  float Reseed(float x);
  // Steps the state; returns it as a fraction of 2^24, 0 <= u < 1.
  float Draw();
  // The key byte of the next draw.
  std::uint8_t NextKeyByte();
  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 0;
};

// The key byte of a draw: floor(u * scale) + offset, always 0..255.
std::uint8_t KeyByteOf(float u);

// The password read as a number: its leading digits, times ten to the power
// of the digits after an E or D (either case) that follows them. Reckoned in
// double precision and rounded to single; 0 when it begins with a letter.
// nullopt when the value lies beyond the single-precision range.
std::optional<float> SeedValue(std::string_view password);

}  // namespace veln
