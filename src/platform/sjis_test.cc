#include "platform/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

namespace sjis {
namespace {

// 表 is 0x95 0x5C: its trail byte is the backslash.
const std::string kHyo = "\x95\x5C";
const std::string kA = "\x82\xA0";  // あ

TEST(Sjis, CharacterOperations) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string first, last, but_first, but_last;
  } cases[] = {
      {"", 0, "", "", "", ""},
      {"abc", 3, "a", "c", "bc", "ab"},
      {kA + "b", 2, kA, "b", "b", kA},
      {"b" + kHyo, 2, "b", kHyo, kHyo, "b"},
      {kHyo + kA, 2, kHyo, kA, kA, kHyo},
      // A lead byte with no trail byte is not counted but is still a byte of its own.
      {"a\x82", 1, "a", "\x82", "\x82", "a"},
      {"\xB1\xB2", 2, "\xB1", "\xB2", "\xB2", "\xB1"},  // half-width katakana are single bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CharCount(c.text), c.count);
    EXPECT_EQ(FirstChar(c.text), c.first);
    EXPECT_EQ(LastChar(c.text), c.last);
    EXPECT_EQ(AllButFirst(c.text), c.but_first);
    EXPECT_EQ(AllButLast(c.text), c.but_last);
  }
}

TEST(Sjis, TrimRightRemovesBothKindsOfBlankButNotTrailBytes) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"ab  ", "ab"},
      {"ab\x81\x40 \x81\x40", "ab"},
      {"  ab", "  ab"},
      {"   ", ""},
      // 0x40 and 0x20-looking bytes inside double-byte characters stay.
      {"\x81\x40"
       "a",
       "\x81\x40"
       "a"},
      {"\x88\x40", "\x88\x40"},  // 0x8840 is not a blank
      {"a\x81", "a\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(TrimRight(c.text)), c.trimmed) << c.text;
}

TEST(Sjis, FitCutsBytesAndFitWholeKeepsCharacters) {
  EXPECT_EQ(Fit("abc", 5), "abc  ");
  EXPECT_EQ(Fit("abcdef", 3), "abc");
  EXPECT_EQ(Fit("a" + kA, 2), "a\x82");  // the cut halves the character
  EXPECT_EQ(FitWhole("a" + kA, 2), "a ");
  EXPECT_EQ(FitWhole(kA + kA, 4), kA + kA);
}

TEST(Sjis, UpperAsciiLeavesTrailBytesAlone) {
  // 0x82 0x61 is Ｂ's neighbour: its trail byte is 'a' and must stay.
  EXPECT_EQ(UpperAscii("ab\x82\x61z"), "AB\x82\x61Z");
  EXPECT_EQ(UpperAscii("\xB1x"), "\xB1X");
}

TEST(Sjis, CharBoundary) {
  std::string s = "a" + kHyo + "b";
  EXPECT_TRUE(IsCharBoundary(s, 0));
  EXPECT_TRUE(IsCharBoundary(s, 1));
  EXPECT_FALSE(IsCharBoundary(s, 2));
  EXPECT_TRUE(IsCharBoundary(s, 3));
  EXPECT_TRUE(IsCharBoundary(s, 4));
}

TEST(SjisUnicode, NecBoxDrawingRowMapsOntoBoxDrawingBlock) {
  for (unsigned code = 0x86A2; code <= 0x86ED; ++code) {
    std::string ch{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    auto c = Decode(ch);
    ASSERT_TRUE(c) << std::hex << code;
    EXPECT_EQ(*c, 0x2500 + (code - 0x86A2));
  }
  EXPECT_EQ(*Decode("\x86\xB1"), U'┏');
  EXPECT_EQ(*Decode("\x86\xDE"), U'┼');
}

TEST(SjisUnicode, Cp932Characters) {
  struct Case {
    std::string sjis;
    char32_t unicode;
  } cases[] = {
      {"A", U'A'},         {"\x5C", U'\\'},     {"\xB1", U'ｱ'},     {"\xDF", U'ﾟ'},
      {kA, U'あ'},         {kHyo, U'表'},       {"\x81\xAA", U'↑'}, {"\x81\xA7", U'〒'},
      {"\x81\x5F", U'＼'}, {"\x81\x60", U'～'}, {"\x87\x40", U'①'}, {"\x82\x75", U'Ｖ'},
  };
  for (const auto& c : cases) {
    auto u = Decode(c.sjis);
    ASSERT_TRUE(u) << c.sjis;
    EXPECT_EQ(*u, c.unicode);
    // Every character but the NEC row encodes back to itself.
    auto back = Encode(c.unicode);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.sjis);
  }
  EXPECT_FALSE(Decode("\x80"));
  EXPECT_FALSE(Decode("\x85\x40"));  // no character there
}

TEST(SjisUnicode, TextsBothWays) {
  EXPECT_EQ(ToUtf8("ab" + kA + "\xB1"), "abあｱ");
  EXPECT_EQ(FromUtf8("ab表ｱ"), "ab" + kHyo + "\xB1");
  EXPECT_FALSE(FromUtf8("a😀"));         // Shift-JIS cannot hold it
  EXPECT_FALSE(FromUtf8("a\xE3\x81"));  // cut UTF-8
  EXPECT_EQ(FromUtf8("¥"), "\x5C");
  // Box drawing that CP932 has comes from its own row; what it lacks, from the NEC row.
  EXPECT_EQ(FromUtf8("┯"), "\x84\xB6");
  EXPECT_EQ(FromUtf8("┄"), "\x86\xA6");
  EXPECT_EQ(ToUtf8("\x80"), "\xEF\xBF\xBD");
}

TEST(SjisUnicode, EveryDecodedCharacterEncodesToACodeThatDecodesAlike) {
  int checked = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLead(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
      auto c = Decode(ch);
      if (!c) continue;
      auto back = Encode(*c);
      ASSERT_TRUE(back) << std::hex << lead << trail;
      EXPECT_EQ(Decode(*back), c);
      ++checked;
    }
  }
  EXPECT_GT(checked, 7000);
}

// The C library's converter, as the tables were written from it.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  std::string operator()(std::string in) const {
    char out[16];
    char* ip = in.data();
    char* op = out;
    std::size_t il = in.size(), ol = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return {};
    return std::string(out, sizeof out - ol);
  }

 private:
  iconv_t cd_;
};

std::string Wide(char32_t c) {
  wchar_t w = static_cast<wchar_t>(c);
  return std::string(reinterpret_cast<const char*>(&w), sizeof w);
}

TEST(SjisUnicode, BuiltInDecodingIsIconvsCp932WithTheNecBoxRowOverEveryCode) {
  Iconv decode("WCHAR_T", "CP932");
  if (!decode.ok()) GTEST_SKIP() << "iconv has no CP932 here";
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    std::string ch{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    std::optional<char32_t> expected;
    if (IsBoxCode(code)) {
      expected = BoxCharOf(code);
    } else if (IsLead(ch[0]) && IsTrail(ch[1])) {
      std::string w = decode(ch);
      if (w.size() == sizeof(wchar_t)) {
        wchar_t c;
        std::memcpy(&c, w.data(), sizeof c);
        expected = static_cast<char32_t>(c);
      }
    }
    ASSERT_EQ(Decode(ch), expected) << std::hex << code;
  }
  // Single bytes: ASCII and the half-width katakana, as CP932 has them.
  for (unsigned b = 0; b <= 0xFF; ++b) {
    std::string ch(1, static_cast<char>(b));
    if (auto c = Decode(ch)) {
      EXPECT_EQ(decode(ch), Wide(*c)) << b;
    }
  }
}

TEST(SjisUnicode, BuiltInEncodingIsIconvsCp932OverEveryCharacter) {
  Iconv encode("CP932", "WCHAR_T");
  if (!encode.ok()) GTEST_SKIP() << "iconv has no CP932 here";
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(EncodeCp932(c), encode(Wide(c))) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace sjis
