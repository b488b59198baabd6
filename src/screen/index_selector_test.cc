#include "screen/index_selector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "screen/key_reader.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

const std::vector<int> kFull = Seq(0, 63);
const std::vector<int> kHundreds = Seq(100, 163);
// Row 2, columns 1 to 48: the label stands at column 31.
const std::string kTitle0 = std::string(30, ' ') + "    ［ 常用 ］    ";
const std::string kTitle1 = std::string(30, ' ') + "    ［ あ行 ］    ";
const std::string kCardGuide = "RET:ﾃﾞｰﾀ入力";
const std::string kListGuide = "RET:詳細表示";
const std::string kLastKey = keys::kF1;  // ignored everywhere; lets the last shot be taken

// A program whose screen is photographed before every key is handed out:
// shot[i] is the screen just before key i.
struct ShotProgram : TestProgram {
  std::vector<TextScreen> shot;
  std::function<void(std::size_t)> at_key;  // called with the key's index
  ShotProgram() {
    hm.keyboard.before_key = [this] {
      if (at_key) at_key(shot.size());
      shot.push_back(hm.screen);
    };
  }
  void Script(const std::vector<std::string>& keys) {
    for (const auto& k : keys) hm.keyboard.Push(k);
  }
  std::string ShotRow(std::size_t i, int row) const { return RowText(shot.at(i), row); }
};

std::vector<std::string> Keys(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool SameCells(const TextScreen& a, const TextScreen& b, int first_row, int last_row) {
  for (int r = first_row; r <= last_row; ++r)
    for (int c = 1; c <= kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) {
        ADD_FAILURE() << "row " << r << " column " << c << " differs";
        return false;
      }
  return true;
}

std::set<std::string> DataFiles(const TestProgram& p) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(p.data.path()))
    names.insert(e.path().filename().string());
  return names;
}

TEST(IndexSelector, EscAfterSteppingKeepsFileZero) {
  ShotProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  //          0    1              2              3              4           5
  p.Script({"f", keys::kDown, keys::kDown, keys::kDown, keys::kEsc, kLastKey});
  EXPECT_EQ(p.Run(), -1);

  // While stepping: the chosen label on the guide row, the title unchanged.
  EXPECT_TRUE(p.ShotRow(4, 24).starts_with("    ［ さ・ざ行 ］   ")) << p.ShotRow(4, 24);
  EXPECT_EQ(p.shot[4].At(24, 3).colour, (Colour{1, 14}));
  EXPECT_TRUE(p.ShotRow(4, 2).starts_with(kTitle0));
  // After ESC: the screen as before F, guide message 1 included (the blanks in
  // columns 1 and 2 of row 25 keep the prompt's colour, which a blank does not show).
  EXPECT_TRUE(SameCells(p.shot[5], p.shot[0], 1, 24));
  EXPECT_EQ(p.ShotRow(5, 25), p.ShotRow(0, 25));
  EXPECT_EQ(p.state.CurrentIndex, 0);
  EXPECT_EQ(p.state.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(CardsOf(p.state.CardTable), kFull);
  EXPECT_EQ(DataFiles(p), std::set<std::string>{"ADRS_J2.DAT"});
}

TEST(IndexSelector, ReturnOnAMissingFileCreatesItAtTheSameTopCard) {
  ShotProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  // Ten downs: TopCard 8, slot 2 (card 11 selected).
  p.Script(Keys({Repeat(keys::kDown, 10), {"f", keys::kDown, keys::kReturn, kLastKey}}));
  EXPECT_EQ(p.Run(), -1);

  EXPECT_TRUE(p.ShotRow(12, 2).starts_with(kTitle0)) << "the title changes only on RETURN";
  EXPECT_EQ(p.ReadData("ADRS_A2.DAT"), EmptyIndexFile());
  EXPECT_EQ(p.ReadData("ADRS_A2.DAT").size(), 768u);
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), IndexFileOf(kFull));
  EXPECT_EQ(p.state.CurrentIndex, 1);
  EXPECT_EQ(p.state.TopCard, 8);
  EXPECT_EQ(p.state.SelectedSlot, 2);
  EXPECT_TRUE(p.Row(2).starts_with(kTitle1));
  // Empty cards 9 to 11; the frames stay as they were, slot 2 selected.
  EXPECT_TRUE(p.Row(3).starts_with("┏━  9 ━"));
  EXPECT_TRUE(p.Row(17).starts_with("┏━ 11 ━"));
  EXPECT_TRUE(p.Row(18).starts_with("┃                │TEL ")) << p.Row(18);
  EXPECT_EQ(p.ColourAt(17, 1), (Colour{0, 7}));
  EXPECT_EQ(p.ColourAt(18, 3), (Colour{0, 7}));
  EXPECT_EQ(p.ColourAt(4, 1), (Colour{7, 0}));
  EXPECT_NE(p.Row(24).find(kCardGuide), std::string::npos);
}

TEST(IndexSelector, SwitchingSavesUnsavedChangesAndTheClipboardCarriesACard) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  p.WriteData("ADRS_K2.DAT", IndexFileOf(kHundreds));
  // Card 5: cut it (an unsaved change), switch to file 2, paste it at card 5
  // (Y: its card 64 is pushed out), quit.
  for (const auto& k :
       Keys({Repeat(keys::kDown, 5),
             {keys::kF7, "f", keys::kDown, keys::kDown, keys::kReturn, keys::kF9, "y", "q"}}))
    p.hm.keyboard.Push(k);
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), Cat({Seq(0, 4), Seq(6, 63), {kEmpty}}));
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_K2.DAT")), Cat({Seq(100, 104), {5}, Seq(105, 162)}));
}

TEST(IndexSelector, ReturnWithoutMovingSavesAndReloads) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  p.Keys({keys::kF7, "f", keys::kReturn, kLastKey});
  EXPECT_EQ(p.Run(), -1);
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), Cat({Seq(1, 63), {kEmpty}}));
  EXPECT_EQ(CardsOf(p.state.CardTable), Cat({Seq(1, 63), {kEmpty}}));
  EXPECT_EQ(p.state.CurrentIndex, 0);
}

TEST(IndexSelector, SteppingStopsAtBothEnds) {
  TestProgram p;
  p.Keys({"f", keys::kUp, keys::kLeft, keys::kReturn});
  for (const auto& k : Repeat(keys::kRight, 12))
    p.hm.keyboard.Push(k);  // no selector yet: card moves
  p.Keys({"f"});
  for (const auto& k : Repeat(keys::kDown, 12)) p.hm.keyboard.Push(k);
  p.Keys({keys::kReturn, kLastKey});
  EXPECT_EQ(p.Run(), -1);
  EXPECT_EQ(p.state.CurrentIndex, 8);
  EXPECT_EQ(DataFiles(p), (std::set<std::string>{"ADRS_J2.DAT", "ADRS_Y2.DAT"}));
  EXPECT_TRUE(p.Row(2).starts_with(std::string(30, ' ') + "［ や・ら・わ行 ］"));
}

TEST(IndexSelector, InTheListViewTheListIsRedrawnWithGuideFive) {
  ShotProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  p.WriteData("ADRS_A2.DAT", IndexFileOf(kHundreds));
  // Card 1 selected, into the list (top 1), cursor down to card 4.
  p.Script(Keys({{keys::kDown, "l"},
                 Repeat(keys::kDown, 3),
                 {"f", keys::kDown, keys::kEsc, /* 8 */ "f", keys::kDown, keys::kReturn,
                  /* 11 */ kLastKey}}));
  EXPECT_EQ(p.Run(), -1);

  // After ESC: still file 0's list, guide message 5.
  EXPECT_TRUE(SameCells(p.shot[8], p.shot[5], 1, 23));
  EXPECT_NE(p.ShotRow(8, 24).find(kListGuide), std::string::npos);
  // After RETURN: file 1's list with the same top and cursor, guide message 5.
  EXPECT_TRUE(p.state.ListMode);
  EXPECT_EQ(p.state.TopCard, 1);
  EXPECT_EQ(p.state.ListCursor, 4);
  EXPECT_TRUE(p.Row(2).starts_with(kTitle1));
  EXPECT_TRUE(p.Row(3).starts_with(" 101-0 "));
  EXPECT_TRUE(p.Row(6).starts_with(" 104-0 "));
  EXPECT_EQ(p.ColourAt(6, 1), (Colour{0, 6}));
  EXPECT_EQ(p.ColourAt(5, 1), (Colour{7, 0}));
  EXPECT_NE(p.Row(24).find(kListGuide), std::string::npos);
}

TEST(IndexSelector, DoesNothingWhileFieldsAreEdited) {
  TestProgram p;
  p.Keys({keys::kDown, keys::kReturn});
  p.state.FieldEditActive = true;
  p.state.CurrentIndex = 3;
  std::uint64_t before = p.hm.screen.Generation();
  SelectIndexFile(p.state);
  EXPECT_EQ(p.hm.keyboard.Pending(), 2u);
  EXPECT_EQ(p.hm.screen.Generation(), before);
  EXPECT_EQ(p.state.CurrentIndex, 3);
}

// The data directory vanishes just before RETURN: the save fails, nothing is
// switched, and the table keeps its unsaved cut until a later save succeeds.
TEST(IndexSelector, AFailedSaveKeepsTheFileAndTheTable) {
  ShotProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  fs::path data = p.data.path(), away = data.string() + ".away";
  p.at_key = [&](std::size_t i) {
    if (i == 3) fs::rename(data, away);  // before RETURN
    if (i == 5) fs::rename(away, data);  // before "q"
  };
  //          0           1    2             3               4    5
  p.Script({keys::kF7, "f", keys::kDown, keys::kReturn, "x", "q"});
  EXPECT_EQ(p.Run(), 0);

  EXPECT_NE(p.ShotRow(4, 24).find("ADRS_J2.DAT"), std::string::npos) << p.ShotRow(4, 24);
  EXPECT_NE(p.ShotRow(5, 24).find(kCardGuide), std::string::npos);
  EXPECT_TRUE(p.ShotRow(5, 2).starts_with(kTitle0));
  EXPECT_TRUE(p.ShotRow(5, 4).starts_with("┃1-0 "));
  EXPECT_EQ(p.state.CurrentIndex, 0);
  EXPECT_EQ(p.state.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), Cat({Seq(1, 63), {kEmpty}}));
  EXPECT_EQ(DataFiles(p), std::set<std::string>{"ADRS_J2.DAT"});
}

// The chosen file cannot be made (a directory stands in its place): the old
// file, just saved, stays current with the table as it was.
TEST(IndexSelector, AFailedLoadStaysOnTheOldFile) {
  ShotProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  fs::create_directory(p.DataPath("ADRS_A2.DAT"));
  std::string saved_before_key;
  p.at_key = [&](std::size_t i) {
    if (i == 4) saved_before_key = p.ReadData("ADRS_J2.DAT");
  };
  p.Script({keys::kF7, "f", keys::kDown, keys::kReturn, "x", "q"});
  EXPECT_EQ(p.Run(), 0);

  EXPECT_EQ(CardsOf(saved_before_key), Cat({Seq(1, 63), {kEmpty}}));
  EXPECT_NE(p.ShotRow(4, 24).find("ADRS_A2.DAT"), std::string::npos) << p.ShotRow(4, 24);
  EXPECT_NE(p.ShotRow(5, 24).find(kCardGuide), std::string::npos);
  EXPECT_TRUE(p.ShotRow(5, 2).starts_with(kTitle0));
  EXPECT_TRUE(p.ShotRow(5, 4).starts_with("┃1-0 "));
  EXPECT_EQ(p.state.CurrentIndex, 0);
  EXPECT_EQ(p.state.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), Cat({Seq(1, 63), {kEmpty}}));
}

}  // namespace
}  // namespace veln::test
