#include "platform/terminal/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>

#include "platform/sjis.h"

namespace veln::terminal {
namespace {

// The C library's converter, as the tables were written from it.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  std::string operator()(char32_t c) const {
    wchar_t w = static_cast<wchar_t>(c);
    char* ip = reinterpret_cast<char*>(&w);
    char out[16];
    char* op = out;
    std::size_t il = sizeof w, ol = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return {};
    return std::string(out, sizeof out - ol);
  }

 private:
  iconv_t cd_;
};

// Every character a Shift-JIS text can hold: what the terminal is sent.
std::set<char32_t> ShiftJisCharacters() {
  std::set<char32_t> all;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    std::string one = code < 0x100 ? std::string(1, static_cast<char>(code))
                                   : std::string{static_cast<char>(code >> 8),
                                                 static_cast<char>(code & 0xFF)};
    if (auto c = sjis::Decode(one)) all.insert(*c);
  }
  return all;
}

TEST(CharsetTest, EucJpIsIconvsEucJpMsThenEucJpForEveryShiftJisCharacter) {
  Iconv ms("EUC-JP-MS", "WCHAR_T"), plain("EUC-JP", "WCHAR_T");
  if (!ms.ok() || !plain.ok()) GTEST_SKIP() << "iconv has no EUC-JP here";
  std::set<char32_t> chars = ShiftJisCharacters();
  ASSERT_GT(chars.size(), 9000u);
  for (char32_t c : chars) {
    std::string expected = ms(c);
    if (expected.empty()) expected = plain(c);
    ASSERT_EQ(EncodeChar(Charset::kEucJp, c), expected) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(CharsetTest, ShiftJisIsIconvsCp932ThenShiftJisForEveryCharacter) {
  Iconv cp932("CP932", "WCHAR_T"), plain("SHIFT_JIS", "WCHAR_T");
  if (!cp932.ok() || !plain.ok()) GTEST_SKIP() << "iconv has no Shift-JIS here";
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string expected = cp932(c);
    if (expected.empty()) expected = plain(c);
    ASSERT_EQ(EncodeChar(Charset::kShiftJis, c), expected)
        << std::hex << static_cast<unsigned>(c);
  }
}

TEST(CharsetTest, TextsInEachCharset) {
  const std::string text = *sjis::FromUtf8("山ｱ①\\~");
  EXPECT_EQ(ToTerminalText(Charset::kUtf8, text), "山ｱ①\\~");
  EXPECT_EQ(ToTerminalText(Charset::kShiftJis, text), text);
  // ① is NEC row 13, which eucJP-ms keeps in row 13.
  EXPECT_EQ(ToTerminalText(Charset::kEucJp, text), "\xBB\xB3\x8E\xB1\xAD\xA1\\~");
  // The NEC box row is no character of EUC-JP: left out.
  EXPECT_EQ(ToTerminalText(Charset::kEucJp, "\x86\xA6"), "");
}

}  // namespace
}  // namespace veln::terminal
