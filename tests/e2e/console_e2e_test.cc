// The console's ways out, end to end: the real program in a pseudo-terminal
// (or tmux) under limits, signals and a terminal that stops reading.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "e2e/pty_harness.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::e2e {
namespace {

using test::CardsOf;
using test::IndexFileOf;
using test::Seq;

const std::string kGuide = "<< ｺﾏﾝﾄﾞ >>";

Options InPty() {
  Options o;
  o.backend = Options::Backend::kPty;
  return o;
}

// Edits card 1's name to "X" followed by what it held.
void EditFirstName(VelnTerminal& t) {
  t.Keys({"Enter", "Enter"});
  ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀを入力して")) << t.ScreenText();
  t.Type("X");
  t.Keys({"Enter", "Escape"});
  ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
}

// A file size limit below an index file's size: the save fails as a full
// disk does (shown, the program goes on), instead of the program dying.
TEST(ConsoleE2e, AFileSizeLimitMakesAFailedSaveNotAnEnd) {
  Options o = InPty();
  o.prefix = {"prlimit", "--fsize=512", "--"};
  VelnTerminal t(o);
  VELN_REQUIRE_TERMINAL(t);
  const std::string book = IndexFileOf(Seq(0, 9));
  t.WriteData("ADRS_J2.DAT", book);
  t.Start();
  ASSERT_TRUE(t.WaitForText("0-0")) << t.ScreenText();
  EditFirstName(t);
  t.Key("q");
  ASSERT_TRUE(t.WaitForText("保存できませんでした")) << t.ScreenText();
  EXPECT_NE(t.ScreenText().find("ADRS_J2.DAT"), std::string::npos) << t.ScreenText();
  EXPECT_FALSE(t.WaitForExit(milliseconds(0))) << "the program is still there";
  t.Key("q");  // quit without saving
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 1);
  EXPECT_TRUE(t.TerminalRestored());
  EXPECT_EQ(t.ReadData("ADRS_J2.DAT"), book);
  test::ExpectNoTemporaryFiles(t.DataDir());
}

}  // namespace
}  // namespace veln::e2e
