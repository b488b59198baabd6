// Two copies of the program on one data directory, each in a terminal of
// its own, as two users (or one user in two windows) would start them.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_harness.h"
#include "platform/sjis.h"
#include "support/test_program.h"

namespace veln::e2e {
namespace {

constexpr const char* kSummary = "<< ｺﾏﾝﾄﾞ >>";
constexpr const char* kHeld = "他のﾌﾟﾛｸﾞﾗﾑが使っています";

// A second terminal whose drive D: is the first one's data directory.
Options SharingWith(const VelnTerminal& first) {
  Options o;
  o.env = {{"VELN_DRIVE_D", first.DataDir().string()}};
  return o;
}

TEST(TwoCopies, TheSecondIsRefusedAndTheFirstsEditIsKept) {
  VelnTerminal first;
  VELN_REQUIRE_TERMINAL(first);
  first.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
  first.Start();
  ASSERT_TRUE(first.WaitForText(kSummary));

  VelnTerminal second(SharingWith(first));
  second.Start();
  const bool refused = second.WaitForText(kHeld, std::chrono::milliseconds(3000));
  if (refused) {
    EXPECT_TRUE(second.WaitForText("pid " + std::to_string(first.ProgramPid()) + " veln"))
        << second.ScreenText();
    second.Keys({"x"});
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 1);
  } else {
    ASSERT_TRUE(second.WaitForText(kSummary));
  }

  // The first edits card 1 and quits; then the second (if it ever opened) quits.
  first.Keys({"Enter", "Enter"});
  ASSERT_TRUE(first.WaitForText("ﾃﾞｰﾀを入力して"));
  first.Type("first");
  first.Keys({"Enter", "Escape"});
  ASSERT_TRUE(first.WaitForText(kSummary));
  first.Keys({"q"});
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0);
  if (!refused) {
    second.Keys({"q"});
    ASSERT_TRUE(second.WaitForExit());
  }
  EXPECT_TRUE(refused) << "the second copy opened the address book";
  EXPECT_NE(first.ReadData("ADRS_J2.DAT").find("first"), std::string::npos)
      << "the first copy's edit is gone";
}

TEST(TwoCopies, AnEncryptionRunWaitsForTheAddressBookToEnd) {
  VelnTerminal first;
  VELN_REQUIRE_TERMINAL(first);
  first.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
  first.Start();
  ASSERT_TRUE(first.WaitForText(kSummary));

  VelnTerminal second(SharingWith(first));
  second.Start({"/E"});
  if (second.WaitForText(kHeld, std::chrono::milliseconds(3000))) {
    second.Keys({"x"});
  } else {
    ASSERT_TRUE(second.WaitForText("ﾊﾟｽﾜｰﾄﾞ"));
    second.Type("12ab");
    second.Keys({"Enter"});
    second.WaitForText("何かｷｰ");
    second.Keys({"x"});
  }
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 1);
  EXPECT_FALSE(first.DataExists("ADRS_J2.COD"));
  EXPECT_TRUE(first.DataExists("ADRS_J2.DAT"));

  first.Keys({"q"});
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0);
  EXPECT_EQ(first.ReadData("ADRS_J2.DAT"), test::TestProgram::NumberedIndexFile());
}

}  // namespace
}  // namespace veln::e2e
