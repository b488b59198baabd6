#include "platform/terminal/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace veln::terminal {
namespace {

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
