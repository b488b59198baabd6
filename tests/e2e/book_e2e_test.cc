// The address book end to end: build/veln in a real terminal, keys typed as
// a user types them, the screen and the files read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "e2e/pty_harness.h"
#include "platform/sjis.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::e2e {
namespace {

using test::Sj;

// Shown when the program is back at its main view. The tests wait for it before they type, so that
// keys do not reach the wrong screen.
constexpr const char* kSummary = "<< ｺﾏﾝﾄﾞ >>";

// Field k of card c in an index file's bytes.
std::string FieldOf(const std::string& file, int card, int field) {
  // Card and field count from 0. Skips card * 6 + field line ends, 10 for card 1, field 4, and
  // returns the text up to the next one. The second byte of a Shift-JIS character is never CR or
  // LF, so the search cannot stop inside a character. The file must have that many lines.
  std::size_t pos = 0;
  for (int line = 0; line < card * 6 + field; ++line) pos = file.find("\r\n", pos) + 2;
  return file.substr(pos, file.find("\r\n", pos) - pos);
}

TEST(BookEndToEnd, FillACardInJapaneseAndQuit) {
  VelnTerminal t;
  t.Start();
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"Down", "Enter", "Enter"});
  ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀを入力して"));
  t.Type("山田花子");
  t.Keys({"Enter", "Enter"});  // the next field, and into it
  t.Type("03-5550-1234");
  t.Keys({"Enter", "Down", "Down", "Enter"});  // past FAX and 〒 to the address
  t.Type("東京都架空区一丁目");
  t.Keys({"Enter", "Escape"});
  ASSERT_TRUE(t.WaitForText(kSummary));
  ASSERT_TRUE(t.WaitForText("山田花子"));
  t.Keys({"q"});
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_TRUE(t.TerminalRestored());
  std::string file = t.ReadData("ADRS_J2.DAT");
  // Card 2 (row 1) in card-major order: its name is line 6, its address line 10.
  EXPECT_EQ(FieldOf(file, 1, 0), Sj("山田花子"));
  EXPECT_EQ(FieldOf(file, 1, 1), "03-5550-1234");
  EXPECT_EQ(FieldOf(file, 1, 4), Sj("東京都架空区一丁目"));
  // The 768 bytes are the line ends of 64 cards of 6 lines, and 12 is the length of the telephone
  // number. With 8 bytes of name and 18 of address the file has 806, so nothing else was stored.
  EXPECT_EQ(file.size(), 768u + Sj("山田花子").size() + 12 + Sj("東京都架空区一丁目").size());
}

TEST(BookEndToEnd, TheCommandInterpreterComesAndGoes) {
  VelnTerminal probe;  // only for its scratch directory
  std::filesystem::path log = probe.ScratchDir() / "shell.log";
  std::filesystem::path shell = probe.ScratchDir() / "test-shell";
  {
    std::ofstream out(shell);
    out << "#!/bin/sh\necho started >> '" << log.string() << "'\nexit 0\n";
  }
  // The block above has closed the stream by now. The script must be complete and no longer open
  // for writing when the program executes it.
  chmod(shell.c_str(), 0755);
  Options o;
  o.env = {{"SHELL", shell.string()}};
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"Down", "h"});
  // The summary was on the screen before h was typed, so only the log proves that the shell ran.
  ASSERT_TRUE(t.WaitUntil([&] { return std::filesystem::exists(log); }));
  ASSERT_TRUE(t.WaitForText(kSummary));
  ASSERT_TRUE(t.WaitForRow(10, "┏"));
  t.Keys({"q"});
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The script appends to the log, so a second start would show as a second line.
  EXPECT_EQ(text, "started\n");
}

TEST(BookEndToEnd, MoveACardToAnotherFileThroughTheListView) {
  VelnTerminal t;
  t.WriteData("ADRS_J2.DAT", veln::test::IndexFileOf(veln::test::Seq(0, 9)));
  t.WriteData("ADRS_K2.DAT", veln::test::IndexFileOf({100, 101}));
  t.Start();
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"l"});
  ASSERT_TRUE(t.WaitForText("RET:詳細表示"));
  t.Keys({"Down", "Down", "F7"});  // cut card 3 ("2-0")
  // Row 5 shows the third card of the list. After the cut the card behind it has moved up into
  // that place.
  ASSERT_TRUE(t.WaitForRow(5, "3-0 ")) << t.ScreenText();
  t.Keys({"f", "Down", "Down", "Enter"});  // to ADRS_K2.DAT
  ASSERT_TRUE(t.WaitForText("か・が行"));
  t.Keys({"F9"});  // paste in front of the cursor's card
  ASSERT_TRUE(t.WaitForRow(5, "2-0 "));
  t.Keys({"Enter", "q"});
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  using veln::test::Cat;
  using veln::test::Seq;
  // Card 2 is gone and the cards behind it have closed the gap: 2 + 7 + 55 empty slots make 64. In
  // the other file it follows 100 and 101, and 3 + 61 make 64 again.
  EXPECT_EQ(veln::test::CardsOf(t.ReadData("ADRS_J2.DAT")),
            Cat({{0, 1}, Seq(3, 9), std::vector<int>(55, veln::test::kEmpty)}));
  EXPECT_EQ(veln::test::CardsOf(t.ReadData("ADRS_K2.DAT")),
            Cat({{100, 101, 2}, std::vector<int>(61, veln::test::kEmpty)}));
}

TEST(BookEndToEnd, AHiraganaSearchFindsKatakanaInAnotherFile) {
  VelnTerminal t;
  std::string file = veln::test::IndexFileOf({0});
  std::string others;
  for (int i = 0; i < 64 * 6; ++i)
    others += (i == 6 * 5 ? Sj("タナカ　ユカリ") : std::string()) + "\r\n";
  t.WriteData("ADRS_T2.DAT", others);
  t.Start();
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"s"});
  ASSERT_TRUE(t.WaitForText("検索文字列"));
  t.Type("たなか");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText("検索文字列を見つけました"));
  EXPECT_TRUE(t.WaitForText("［ た・だ行 ］"));
  EXPECT_TRUE(t.WaitForRow(4, "タナカ　ユカリ"));
  t.Keys({"n"});
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"q"});
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
}

TEST(BookEndToEnd, ANewDataDirectoryHoldsTheCardsEditedThere) {
  VelnTerminal probe;
  std::filesystem::path b = probe.ScratchDir() / "drive-b";
  std::filesystem::create_directories(b / "ADR");
  Options o;
  o.env = {{"VELN_DRIVE_B", b.string()}};
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"p"});
  ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘ"));
  // DC is tmux's name for the Delete key. The old path has to be cleared first, or what is left of
  // it would mix with the typed one.
  t.Keys({"DC", "DC", "DC"});
  t.Type("B:\\ADR");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitForText(kSummary));
  t.Keys({"Enter", "Enter"});
  t.Type("New");
  t.Keys({"Enter", "Escape", "q"});
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  std::ifstream in(b / "ADR" / "ADRS_J2.DAT", std::ios::binary);
  std::string there((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(there.substr(0, 5), "New\r\n");
  // Only the three letters of New are added to the 768 bytes of an empty file.
  EXPECT_EQ(there.size(), 768u + 3);
  std::ifstream cfg(t.ProgramDir() / "VELN_T.INI", std::ios::binary);
  std::string config((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
  // The path was typed without a backslash at its end, and the saved one has it.
  EXPECT_EQ(config, "[Veln_T]\r\nDATA=B:\\ADR\\\r\n\r\n");
}

}  // namespace
}  // namespace veln::e2e
