#include "platform/terminal/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <set>
#include <string>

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

// The environment of one case, put back afterwards.
class Environment {
 public:
  Environment() {
    for (const char* v : kNames) {
      const char* value = std::getenv(v);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(v);
    }
  }
  ~Environment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"VELN_CHARSET", "LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// The charset the screen is written in: VELN_CHARSET when it names one of
// the three, else the locale's; a locale whose charset cannot show
// Japanese (C, POSIX, Latin-1, none at all) gets UTF-8, which most
// terminals are, and a note on standard error that says so.
TEST(CharsetChoice, FromTheOverrideOrTheLocaleWithANoteWhereItCannotShowJapanese) {
  const struct {
    const char* veln_charset;
    const char* lc_all;
    const char* lang;
    Charset charset;
    bool note;
  } cases[] = {
      {nullptr, nullptr, "ja_JP.UTF-8", Charset::kUtf8, false},
      {nullptr, nullptr, "C.UTF-8", Charset::kUtf8, false},
      {nullptr, nullptr, "en_US.utf8", Charset::kUtf8, false},
      {nullptr, nullptr, "ja_JP.eucJP", Charset::kEucJp, false},
      {nullptr, nullptr, "ja_JP.SJIS", Charset::kShiftJis, false},
      {nullptr, "ja_JP.eucJP", "C.UTF-8", Charset::kEucJp, false},
      {nullptr, nullptr, "C", Charset::kUtf8, true},
      {nullptr, nullptr, "POSIX", Charset::kUtf8, true},
      {nullptr, nullptr, "en_US.ISO-8859-1", Charset::kUtf8, true},
      {nullptr, nullptr, nullptr, Charset::kUtf8, true},
      {nullptr, "C", "ja_JP.UTF-8", Charset::kUtf8, true},
      {"UTF-8", nullptr, "C", Charset::kUtf8, false},
      {"utf8", nullptr, "C", Charset::kUtf8, false},
      {"EUC-JP", nullptr, "C", Charset::kEucJp, false},
      {"eucJP", nullptr, "ja_JP.UTF-8", Charset::kEucJp, false},
      {"SHIFT_JIS", nullptr, "C", Charset::kShiftJis, false},
      {"sjis", nullptr, "ja_JP.UTF-8", Charset::kShiftJis, false},
      {"CP932", nullptr, "ja_JP.UTF-8", Charset::kShiftJis, false},
      {"KOI8-R", nullptr, "ja_JP.eucJP", Charset::kEucJp, true},
      {"", nullptr, "ja_JP.SJIS", Charset::kShiftJis, false},
  };
  for (const auto& c : cases) {
    Environment env;
    Environment::Set("VELN_CHARSET", c.veln_charset);
    Environment::Set("LC_ALL", c.lc_all);
    Environment::Set("LANG", c.lang);
    std::string what = std::string("VELN_CHARSET=") + (c.veln_charset ? c.veln_charset : "-") +
                       " LC_ALL=" + (c.lc_all ? c.lc_all : "-") +
                       " LANG=" + (c.lang ? c.lang : "-");
    CharsetChoice choice = ChooseCharset();
    EXPECT_EQ(choice.charset, c.charset) << what;
    EXPECT_EQ(!choice.note.empty(), c.note) << what << ": " << choice.note;
    if (!choice.note.empty()) {
      // Plain ASCII, since the terminal may show nothing else, naming the
      // charset used and the way to choose another.
      for (char ch : choice.note) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << what;
      EXPECT_NE(choice.note.find("UTF-8"), std::string::npos) << choice.note;
      EXPECT_NE(choice.note.find("VELN_CHARSET"), std::string::npos) << choice.note;
    }
  }
}

}  // namespace
}  // namespace veln::terminal
