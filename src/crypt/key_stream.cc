#include "crypt/key_stream.h"

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "crypt/secret.h"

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

KeyStream::~KeyStream() { ClearBytes(&state_, sizeof state_); }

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
  // The number's text is the password's own digits: it is built in place,
  // never reallocated, and cleared before the value is returned.
  std::string number;
  number.reserve(password.size() + 2);
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = number.size();
    while (i < password.size() && password[i] >= '0' && password[i] <= '9') number += password[i++];
    return number.size() - start;
  };
  digits();
  // A password that begins with a letter reads as zero, and so does zero
  // times any power of ten.
  const bool zero = number.find_first_not_of('0') == std::string::npos;
  if (!zero && i < password.size()) {
    char c = password[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++i;
      number += 'e';
      if (digits() == 0) number.pop_back();  // no digits: times one
    }
  }
  // Digits and an exponent only, so the C library's reading is the same in
  // every locale.
  errno = 0;
  double value = zero ? 0.0 : std::strtod(number.c_str(), nullptr);
  const bool out_of_range = errno == ERANGE;
  ClearBytes(number.data(), number.capacity());
  if (out_of_range) return std::nullopt;
  // Up to half a unit above FLT_MAX a value still rounds to FLT_MAX; from
  // there on single precision has only infinity.
  const double limit = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  if (value >= limit) return std::nullopt;
  return static_cast<float>(value);
}

}  // namespace veln
