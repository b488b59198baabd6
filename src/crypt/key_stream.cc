#include "crypt/key_stream.h"

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

namespace veln {

std::uint32_t ReseedState(std::uint32_t h) {
  // A bijective 32-bit mix (the MurmurHash3 finaliser), so that every bit of
  // the pattern, the sign included, moves the whole state; then the top byte
  // is folded into the bottom one.
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return (h ^ (h >> 24)) & (kKeyModulus - 1);
}

float KeyStream::Reseed(float x) {
  state_ = ReseedState(std::bit_cast<std::uint32_t>(x));
  return Draw();
}

float KeyStream::Draw() {
  state_ = (kKeyMultiplier * state_ + kKeyIncrement) & (kKeyModulus - 1);
  // Both exact in single precision: the state has 24 bits.
  return static_cast<float>(state_) / static_cast<float>(kKeyModulus);
}

std::uint8_t KeyByteOf(float u) {
  return static_cast<std::uint8_t>(std::floor(u * kKeyScale) + kKeyOffset);
}

std::uint8_t KeyStream::NextKeyByte() { return KeyByteOf(Draw()); }

std::optional<float> SeedValue(std::string_view password) {
  auto digits_from = [&](std::size_t& i) {
    std::size_t start = i;
    while (i < password.size() && password[i] >= '0' && password[i] <= '9') ++i;
    return std::string(password.substr(start, i - start));
  };
  std::size_t i = 0;
  std::string mantissa = digits_from(i);
  // A password that begins with a letter reads as zero, and so does zero
  // times any power of ten.
  if (mantissa.find_first_not_of('0') == std::string::npos) return 0.0f;
  std::string number = mantissa;
  if (i < password.size()) {
    char c = password[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      std::string exponent = digits_from(i);  // none: times one
      if (!exponent.empty()) number += "e" + exponent;
    }
  }
  // Digits and an exponent only, so the C library's reading is the same in
  // every locale.
  errno = 0;
  double value = std::strtod(number.c_str(), nullptr);
  if (errno == ERANGE) return std::nullopt;
  // Up to half a unit above FLT_MAX a value still rounds to FLT_MAX; from
  // there on single precision has only infinity.
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (value >= limit) return std::nullopt;
  return static_cast<float>(value);
}

}  // namespace veln
