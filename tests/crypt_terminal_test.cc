// End to end in a real terminal: build/veln run in tmux at 80x25, /E and
// /D with a typed password, and the refused normal start between.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "support/test_program.h"

namespace veln::e2e {
namespace {

constexpr milliseconds kWait{10000};

// The three runs share one data directory, and each needs the state the one before left: /E makes
// the encrypted files, the plain start must refuse them, and /D with the same password must bring
// back the exact bytes.
TEST(CryptTerminal, EncryptRefuseDecrypt) {
  VelnTerminal t;
  VELN_REQUIRE_TERMINAL(t);
  const std::string book = test::TestProgram::NumberedIndexFile();
  t.WriteData("ADRS_J2.DAT", book);

  t.Start({"/E"});
  ASSERT_TRUE(t.WaitForText("ﾊﾟｽﾜｰﾄﾞを入力して下さい", kWait)) << t.ScreenText();
  t.Keys({"42Zqx", "Enter"});
  ASSERT_TRUE(t.WaitForText("暗号化を終了しました", kWait)) << t.ScreenText();
  t.Key("x");
  ASSERT_TRUE(t.WaitForExit(kWait)) << t.ScreenText();
  EXPECT_EQ(t.ExitCode(), 0);
  // The test wrote only ADRS_J2.DAT, yet all nine files must exist encrypted afterwards, with no
  // plain copy left beside them.
  for (const char* n : {"ADRS_J2", "ADRS_A2", "ADRS_K2", "ADRS_S2", "ADRS_T2", "ADRS_N2", "ADRS_H2",
                        "ADRS_M2", "ADRS_Y2"}) {
    EXPECT_TRUE(t.DataExists(std::string(n) + ".COD")) << n;
    EXPECT_FALSE(t.DataExists(std::string(n) + ".DAT")) << n;
  }

  t.Start();
  ASSERT_TRUE(t.WaitForText("住所録ﾃﾞｰﾀが暗号化されています", kWait)) << t.ScreenText();
  t.Key("x");
  ASSERT_TRUE(t.WaitForExit(kWait)) << t.ScreenText();
  EXPECT_EQ(t.ExitCode(), 0);

  t.Start({"/D"});
  ASSERT_TRUE(t.WaitForText("ﾊﾟｽﾜｰﾄﾞを入力して下さい", kWait)) << t.ScreenText();
  t.Keys({"42Zqx", "Enter"});
  ASSERT_TRUE(t.WaitForText("解読を終了しました", kWait)) << t.ScreenText();
  t.Key("x");
  ASSERT_TRUE(t.WaitForExit(kWait)) << t.ScreenText();
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_EQ(t.ReadData("ADRS_J2.DAT"), book);
  EXPECT_FALSE(t.DataExists("ADRS_J2.COD"));
  // An index file without any text is 64 cards of 6 lines, each only CR LF: 64 * 6 * 2 = 768
  // bytes.
  EXPECT_EQ(t.ReadData("ADRS_Y2.DAT").size(), 768u);
}

}  // namespace
}  // namespace veln::e2e
