#include "platform/terminal/console.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/sjis.h"

namespace veln::terminal {
namespace {

TEST(ConsoleTest, HostPathsBecomeShiftJisDosPaths) {
  EXPECT_EQ(DosPathOf("/usr/local/bin/veln"), "\\usr\\local\\bin\\veln");
  EXPECT_EQ(DosPathOf("/home/\xE5\xB1\xB1/veln"), "\\home\\\x8E\x52\\veln");  // 山
  EXPECT_EQ(DosPathOf("/tmp/\xFF/veln"), "\\tmp\\\xFF\\veln")
      << "kept as bytes where it does not convert";
}

TEST(ConsoleTest, TheProgramDirectoryCanBeNamedInTheEnvironment) {
  Console console(0, 1);
  TerminalProcess process(console, {});
  setenv("VELN_PROGRAM_DIR", "/srv/veln/", 1);
  EXPECT_EQ(process.ProgramPath(), "\\srv\\veln\\veln");
  unsetenv("VELN_PROGRAM_DIR");
  std::string own = process.ProgramPath();
  EXPECT_EQ(own.substr(0, 1), "\\");
  EXPECT_NE(own.find("veln_tests"), std::string::npos) << own;
}

TEST(ConsoleTest, TheCommandTailIsTheArgumentsJoinedInShiftJis) {
  EXPECT_EQ(CommandTailOf({}), "");
  EXPECT_EQ(CommandTailOf({"/e"}), "/e");
  EXPECT_EQ(CommandTailOf({"/E", "", "\xE5\xB1\xB1"}), "/E  \x8E\x52");
  EXPECT_EQ(CommandTailOf({"\xFF"}), "\xFF");
}

TEST(ConsoleTest, WidthFromTheProbesReport) {
  EXPECT_EQ(WidthFromReport(2), 1);
  EXPECT_EQ(WidthFromReport(3), 2);
  EXPECT_EQ(WidthFromReport(1), std::nullopt);
  EXPECT_EQ(WidthFromReport(4), std::nullopt);
}

TEST(ConsoleTest, CharsetAndWidthFromTheEnvironment) {
  struct {
    const char* lang;
    Charset charset;
  } const cases[] = {
      {"ja_JP.UTF-8", Charset::kUtf8},           {"ja_JP.eucJP", Charset::kEucJp},
      {"ja_JP.EUC-JP", Charset::kEucJp},         {"ja_JP.SJIS", Charset::kShiftJis},
      {"ja_JP.Shift_JIS@x", Charset::kShiftJis}, {"C", Charset::kUtf8},
  };
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleCharset(), c.charset) << c.lang;
  }
  setenv("LANG", "C.UTF-8", 1);
  for (const char* v : {"1", "2", "3", ""}) {
    setenv("VELN_AMBIGUOUS_WIDTH", v, 1);
    std::optional<int> want;
    if (v[0] == '1') want = 1;
    if (v[0] == '2') want = 2;
    EXPECT_EQ(AmbiguousWidthFromEnvironment(), want) << v;
  }
  unsetenv("VELN_AMBIGUOUS_WIDTH");
}

}  // namespace
}  // namespace veln::terminal
