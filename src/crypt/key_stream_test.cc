#include "crypt/key_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace veln {
namespace {

struct SeedCase {
  const char* password;
  std::optional<float> seed;
};

TEST(SeedValue, ReadsThePasswordAsANumber) {
  const SeedCase cases[] = {
      {"12345678", 12345678.0f},
      {"16777217", 16777216.0f},  // above 2^24: rounds to the nearest single
      {"16777219", 16777220.0f},
      {"99999999", 100000000.0f},
      {"123abc", 123.0f},  // digits then letters: the digits alone
      {"12E3", 12000.0f},  // digits, E, digits: times ten to the power
      {"7d2", 700.0f},     // D, lower case too
      {"5e", 5.0f},        // a letter without digits after it multiplies by 1
      {"2E1x9", 20.0f},    // reading stops at the first letter that cannot go on
      {"3EE5", 3.0f},
      {"00042", 42.0f},
      {"0E99999", 0.0f},       // zero times any power stays zero
      {"3402E35", 3.402e38f},  // the largest that still fits
      {"abc", 0.0f},           // a letter first
      {"E5", 0.0f},
      {"3403E35", std::nullopt},  // beyond single precision
      {"1E39", std::nullopt},
      {"9E999999", std::nullopt},  // beyond double precision as well
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    std::optional<float> v = SeedValue(c.password);
    ASSERT_EQ(v.has_value(), c.seed.has_value());
    if (v) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*v), std::bit_cast<std::uint32_t>(*c.seed));
    }
  }
}

TEST(KeyStream, ReseedUsesEveryBitOfThePattern) {
  // Negative zero (the seed of every password that begins with a letter)
  // and positive zero must start different streams, and so must any two
  // patterns one bit apart.
  const std::uint32_t base[] = {0x80000000u, 0x00000000u, 0xBF800000u, 0x4B3C614Eu};
  for (std::uint32_t b : base) {
    for (int bit = 0; bit < 32; ++bit) {
      SCOPED_TRACE(testing::Message() << std::hex << b << " bit " << std::dec << bit);
      EXPECT_NE(ReseedState(b), ReseedState(b ^ (1u << bit)));
    }
  }
  KeyStream plus, minus;
  EXPECT_NE(plus.Reseed(0.0f), minus.Reseed(-0.0f));
}

TEST(KeyStream, HasTheFullPeriodAndEveryKeyByteEquallyOften) {
  KeyStream stream;
  stream.Reseed(-1.0f);
  const std::uint32_t start = stream.state();
  std::vector<std::uint32_t> counts(256);
  std::uint32_t period = 0;
  do {
    float u = stream.Draw();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    ++counts[KeyByteOf(u)];
    ++period;
  } while (stream.state() != start && period <= kKeyModulus);
  EXPECT_EQ(period, kKeyModulus);
  for (int k = 0; k < 256; ++k)
    EXPECT_EQ(counts[static_cast<std::size_t>(k)], kKeyModulus / 256) << k;
}

TEST(KeyStream, KeyByteCoversTheWholeRangeAtItsEnds) {
  EXPECT_EQ(KeyByteOf(0.0f), 0);
  EXPECT_EQ(KeyByteOf(std::nextafter(1.0f, 0.0f)), 255);
  EXPECT_EQ(KeyByteOf(0.5f), 128);
}

// Known answers, worked out apart from this code from the constants in
// docs/cipher.md: the pattern of -v and the first eight key bytes after the
// reseed's own draw.
struct Vector {
  const char* password;
  std::uint32_t pattern;
  std::array<std::uint8_t, 8> key;
};

TEST(KeyStream, KnownAnswers) {
  const Vector vectors[] = {
      {"1", 0xBF800000u, {0xBF, 0x7A, 0xAA, 0xF1, 0x70, 0x20, 0x19, 0xE6}},
      {"12345678", 0xCB3C614Eu, {0xA0, 0x71, 0xEA, 0xC1, 0x4C, 0x6D, 0xF5, 0xC5}},
      {"abc", 0x80000000u, {0xCC, 0xDA, 0x93, 0x36, 0x8A, 0xC4, 0x96, 0x0E}},
      {"16777217", 0xCB800000u, {0xD5, 0x8A, 0xFD, 0x2E, 0x86, 0x21, 0xAD, 0xC4}},
      {"1E5", 0xC7C35000u, {0x92, 0x1A, 0x6C, 0x50, 0xFA, 0x55, 0xC1, 0x0D}},
      {"2d3", 0xC4FA0000u, {0x98, 0x9B, 0xA7, 0x93, 0xCD, 0x99, 0x91, 0xCA}},
      {"99999999", 0xCCBEBC20u, {0x30, 0xE9, 0x2C, 0xA4, 0x43, 0xAC, 0xFD, 0x02}},
      {"9ab", 0xC1100000u, {0xB7, 0x32, 0xB3, 0xBC, 0xDF, 0xCA, 0xE3, 0x5A}},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.password);
    float seed = *SeedValue(v.password);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(-seed), v.pattern);
    KeyStream stream;
    (void)stream.Reseed(-seed);
    for (std::uint8_t k : v.key) EXPECT_EQ(stream.NextKeyByte(), k);
  }
}

}  // namespace
}  // namespace veln
