#include "search/search.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "listview/list_view.h"
#include "platform/sjis.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "shell/card_view_loop.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/forwarding_files.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::RowText;
using test::Sj;
using test::TestProgram;

struct Placed {
  int card;
  int field;
  const char* utf8;
};

// An index file holding these texts, every other field empty.
std::string IndexWith(std::initializer_list<Placed> placed) {
  CardRows t{};
  for (const auto& p : placed)
    t[static_cast<std::size_t>(p.card)][static_cast<std::size_t>(p.field)] = Sj(p.utf8);
  return FormatIndexFile(t);
}

std::string FileName(int i) { return std::string(IndexFileNames()[static_cast<std::size_t>(i)]); }
std::string DosPath(int i) { return "D:\\" + FileName(i); }

bool Contains(const std::string& text, const char* utf8) {
  return text.find(utf8) != std::string::npos;
}

// The host's files, with chosen reads and replacements made to fail.
class FlakyFiles : public test::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  std::set<std::string> bad_reads, bad_writes;  // DOS paths as the program spells them
  int reads = 0;

  std::string ReadText(std::string_view p, std::size_t limit) override {
    ++reads;
    if (bad_reads.count(std::string(p))) throw FileError(FileError::Op::kRead, std::string(p), EIO);
    return ForwardingFiles::ReadText(p, limit);
  }
  void Replace(std::string_view p, std::string_view bytes,
               const ReplaceOptions& options) override {
    if (bad_writes.count(std::string(p)))
      throw FileError(FileError::Op::kWrite, std::string(p), ENOSPC);
    ForwardingFiles::Replace(p, bytes, options);
  }
};

// Rows 24 and 25 as text, row 24 from column 3: the guide messages start
// there, and when the entry is left early columns 1 and 2 keep the first
// bytes of the prompt, as they always have.
std::string GuideLines(const TextScreen& screen) {
  return sjis::ToUtf8(screen.RowBytes(24).substr(2)) + "\n" + RowText(screen, 25) + "\n";
}

// What the screen and the state were when a key was awaited.
struct Wait {
  int index, top, slot, cursor;
  std::string path, row2, row24, row25;
};

// The search called directly on a program whose view a test sets up.
class SearchFlow : public ::testing::Test {
 protected:
  SearchFlow()
      : files(p.hm.files),
        s(test::WithFiles(p.hm, files)) {
    ConnectViews(s);
    s.DataDirectory = "D:\\";
    p.hm.keyboard.before_key = [this] {
      waits.push_back({s.CurrentIndex, s.TopCard, s.SelectedSlot, s.ListCursor, s.IndexFilePath,
                       Row(2), Row(24), Row(25)});
    };
  }

  // Makes file `index` current and draws the card view (or the list view).
  void Open(int index, int top = 0, int slot = 0) {
    s.SearchString.clear();
    s.CurrentIndex = index;
    s.TopCard = top;
    s.SelectedSlot = slot;
    SetIndexFilePath(s, index);
    LoadIndexFile(s, s.files());
    RedrawCardView(s, false);
    if (s.ListMode) {
      s.ListCursor = top + slot;
      s.TopCard = s.ListCursor;
      ShowGuide(s, 5);
      DrawListFrame(s);
      DrawList(s, s.TopCard, s.ListCursor);
    }
  }

  // Types the string, RETURN, then the given keys; runs the search. True
  // when it returned before the keys ran out.
  bool Search(const char* wanted, std::initializer_list<std::string> then) {
    p.Type(wanted).Keys({keys::kReturn}).Keys(then);
    try {
      SearchCards(s);
      return true;
    } catch (const ScriptEnded&) {
      p.hm.keyboard.before_key();  // the key the script ran out at
      return false;
    }
  }

  std::string Row(int r) const { return RowText(p.hm.screen, r); }
  // Rows 24 and 25 from column 3 of row 24 (see GuideLines).
  std::string GuideRowsShown() const { return GuideLines(p.hm.screen); }
  std::string Rows(int first, int last) const {
    std::string out;
    for (int r = first; r <= last; ++r) out += Row(r) + "\n";
    return out;
  }
  // The guide lines of the view, drawn on a fresh screen.
  static std::string GuideRows(int message) {
    TestProgram other;
    State t(other.hm.machine());
    ShowGuide(t, message);
    return GuideLines(other.hm.screen);
  }
  std::vector<Wait> Questions() const {
    std::vector<Wait> out;
    for (const auto& w : waits)
      if (Contains(w.row24,
                   "検索文字列を見つけました。検索を続けますか？ 続ける:[Y]  終了:[その他のｷｰ]"))
        out.push_back(w);
    return out;
  }

  TestProgram p;
  FlakyFiles files;
  State s;
  std::vector<Wait> waits;
};

// ---- Through the whole program: S in the card view -------------------------

TEST(SearchCommand, EmptyEntryOrEscOnlyRestoresTheGuideLines) {
  TestProgram before;
  before.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  ASSERT_EQ(before.Run(), -1);

  for (const keys::KeyValue key : {keys::kReturn, keys::kEsc}) {
    TestProgram p;
    p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    p.Keys({"s", key});
    ASSERT_EQ(p.Run(), -1);
    EXPECT_EQ(p.Rows(1, 23), before.Rows(1, 23));
    EXPECT_EQ(GuideLines(p.hm.screen), GuideLines(before.hm.screen));
    EXPECT_EQ(p.Beeps(), 0);
    EXPECT_FALSE(p.DataExists("ADRS_A2.DAT"));  // no file was searched
    EXPECT_EQ(p.state.SearchString, "");
  }
}

TEST(SearchCommand, HiraganaFindsKatakanaInAnotherFile) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.WriteData("ADRS_N2.DAT", IndexWith({{20, kName, "ガッコウ"}}));
  p.Keys({"S"}).Type("がっこう").Keys({keys::kReturn});
  ASSERT_EQ(p.Run(), -1);  // stopped at the question
  EXPECT_TRUE(Contains(p.Row(2), "［ な行 ］"));
  EXPECT_TRUE(Contains(p.Row(3), "21"));  // the card number
  EXPECT_TRUE(Contains(p.Row(4), "ガッコウ"));
  EXPECT_TRUE(Contains(p.Row(24), "検索文字列を見つけました。検索を続けますか？"));
  EXPECT_EQ(p.Beeps(), 1);
  EXPECT_EQ(p.state.CurrentIndex, 5);
  EXPECT_EQ(p.state.TopCard, 20);
}

TEST(SearchCommand, TheStringIsOfferedAgain) {
  struct Case {
    std::vector<std::string> after;  // keys after a first search ended with N
    int beeps;
    const char* row24;
  } cases[] = {
      {{"s"}, 1, "検索文字列 ］ = がっこう"},
      {{"s", keys::kEsc}, 1, "<< ｺﾏﾝﾄﾞ >>"},
      {{"s", keys::kReturn}, 2, "検索文字列を見つけました。"},
  };
  for (const auto& c : cases) {
    TestProgram p;
    p.WriteData("ADRS_A2.DAT", IndexWith({{2, kTel, "ｶﾞｯｺｳ"}}));
    p.Keys({"s"}).Type("がっこう").Keys({keys::kReturn, "n"});
    for (const auto& k : c.after) p.hm.keyboard.Push(k);
    ASSERT_EQ(p.Run(), -1);
    EXPECT_EQ(p.Beeps(), c.beeps) << c.row24;
    EXPECT_TRUE(Contains(GuideLines(p.hm.screen), c.row24)) << p.Row(24);
    EXPECT_EQ(p.state.SearchString, Sj("がっこう"));
  }
}

// ---- The search itself ------------------------------------------------------

TEST_F(SearchFlow, AHitInFileFiveSavesFileZeroAndMakesFileFiveCurrent) {
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.WriteData("ADRS_N2.DAT", IndexWith({{30, kAddress, "ｶﾞｯｺｳ通り"}}));
  Open(0, 7, 1);
  s.CardTable[8][kName] = Sj("未保存");
  EXPECT_TRUE(Search("がっこう", {"n"}));

  EXPECT_TRUE(Contains(p.ReadData("ADRS_J2.DAT"), Sj("未保存").c_str()));
  EXPECT_EQ(s.CurrentIndex, 5);
  EXPECT_EQ(s.IndexFilePath, DosPath(5));
  EXPECT_EQ(s.TopCard, 30);
  EXPECT_EQ(s.SelectedSlot, 0);
  EXPECT_EQ(s.CardTable[30][kAddress], Sj("ｶﾞｯｺｳ通り"));
  EXPECT_TRUE(Contains(Row(2), "［ な行 ］"));
  EXPECT_TRUE(Contains(Row(6), "ｶﾞｯｺｳ通り"));
  EXPECT_EQ(p.ColourAt(3, 1), (Colour{0, 7}));   // slot 0 selected
  EXPECT_EQ(p.ColourAt(10, 1), (Colour{7, 0}));  // slot 1 no longer
  EXPECT_EQ(GuideRowsShown(), GuideRows(1));
  // The searching message stood before the hit, and the title changed with it.
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_TRUE(Contains(Questions()[0].row2, "［ な行 ］"));
}

TEST_F(SearchFlow, ACardMatchedInTwoFieldsIsShownOnceAndYRunsToTheEnd) {
  p.WriteData("ADRS_J2.DAT", IndexWith({{3, kName, "がっこう"}, {3, kAddress, "学校 ガッコウ前"}}));
  p.WriteData("ADRS_T2.DAT", IndexWith({{7, kFreeLine, "ｶﾞｯｺｳ"}}));
  p.WriteData("ADRS_Y2.DAT", TestProgram::NumberedIndexFile());
  Open(8);
  EXPECT_TRUE(Search("ガッコウ", {"y", "Y", "x"}));

  auto q = Questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].index, 0);
  EXPECT_EQ(q[0].top, 3);
  EXPECT_EQ(q[1].index, 4);
  EXPECT_EQ(q[1].top, 7);
  EXPECT_EQ(q[1].path, DosPath(4));
  // The last key was awaited under the end message, with the last hit's file back in the table.
  ASSERT_FALSE(waits.empty());
  EXPECT_TRUE(Contains(waits.back().row24, "検索を終了しました。なにかキーを押して下さい。"));
  EXPECT_EQ(p.Beeps(), 3);
  EXPECT_EQ(s.CurrentIndex, 4);
  EXPECT_EQ(s.IndexFilePath, DosPath(4));
  EXPECT_EQ(s.TopCard, 7);
  EXPECT_EQ(s.CardTable[7][kFreeLine], Sj("ｶﾞｯｺｳ"));
  EXPECT_EQ(s.CardTable[0][kName], "");
  EXPECT_TRUE(Contains(Row(2), "［ た・だ行 ］"));
  EXPECT_EQ(GuideRowsShown(), GuideRows(1));
}

TEST_F(SearchFlow, NoHitLeavesTheFileAndTheViewAsTheyWere) {
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.WriteData("ADRS_S2.DAT", TestProgram::NumberedIndexFile());
  Open(3, 10, 2);
  s.CardTable[12][kTel] = Sj("未保存");
  std::string view = Rows(1, 23);
  int reads_before = files.reads;
  EXPECT_TRUE(Search("見つからない", {"x"}));

  // Nine files (the seven missing ones looked for, made and read), then
  // the current one again.
  EXPECT_EQ(files.reads - reads_before, 2 + 7 * 2 + 1);
  EXPECT_EQ(Rows(1, 23), view);
  EXPECT_EQ(s.CurrentIndex, 3);
  EXPECT_EQ(s.IndexFilePath, DosPath(3));
  EXPECT_EQ(s.TopCard, 10);
  EXPECT_EQ(s.SelectedSlot, 2);
  EXPECT_EQ(s.CardTable[12][kTel], Sj("未保存"));
  EXPECT_EQ(p.Beeps(), 1);
  ASSERT_EQ(waits.size(), 8u);  // six letters, RETURN, the key after the end message
  EXPECT_TRUE(Contains(waits.back().row24, "検索を終了しました。なにかキーを押して下さい。"));
  EXPECT_EQ(GuideRowsShown(), GuideRows(1));
  // The missing index files were created empty.
  for (int i : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(p.ReadData(FileName(i)), EmptyIndexFile()) << i;
}

TEST_F(SearchFlow, TheLastCardsAreShownBelowTheFirstSlot) {
  struct Case {
    int card, top, name_row;
  } cases[] = {{0, 0, 4}, {40, 40, 4}, {61, 61, 4}, {62, 61, 11}, {63, 61, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    CardRows t{};
    t[static_cast<std::size_t>(c.card)][kName] = "Target";
    p.WriteData("ADRS_H2.DAT", FormatIndexFile(t));
    waits.clear();
    Open(0, 20, 2);
    EXPECT_FALSE(Search("target", {}));  // stopped at the question
    ASSERT_EQ(Questions().size(), 1u);
    EXPECT_EQ(s.TopCard, c.top);
    EXPECT_EQ(s.SelectedSlot, 0);
    EXPECT_TRUE(Contains(Row(c.name_row), "Target"));
    EXPECT_EQ(p.ColourAt(3, 1), (Colour{0, 7}));
  }
}

TEST_F(SearchFlow, InTheListViewAHitMovesTheCursorAndTheWindow) {
  struct Case {
    int card, top, first_line_card;
  } cases[] = {{10, 10, 10}, {44, 44, 43}, {50, 44, 43}, {63, 44, 43}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    CardRows t{};
    for (int j = 0; j < kCardCount; ++j)
      t[static_cast<std::size_t>(j)][kName] = "card" + std::to_string(j);
    t[static_cast<std::size_t>(c.card)][kAddress] = Sj("三丁目");
    p.WriteData("ADRS_M2.DAT", FormatIndexFile(t));
    s.ListMode = true;
    Open(0);
    EXPECT_TRUE(Search("3丁目", {"n"}));
    EXPECT_EQ(s.CurrentIndex, 7);
    EXPECT_EQ(s.ListCursor, c.card);
    EXPECT_EQ(s.TopCard, c.top);
    EXPECT_EQ(Row(3).substr(0, 8), " card" + std::to_string(c.first_line_card) +
                                       std::string(c.first_line_card < 10 ? 2 : 1, ' '));
    int cursor_row = 3 + c.card - c.first_line_card;
    EXPECT_TRUE(Contains(Row(cursor_row), "三丁目"));
    EXPECT_EQ(p.ColourAt(cursor_row, 1), (Colour{0, 6}));
    EXPECT_TRUE(Contains(Row(2), "［ ま行 ］"));
    EXPECT_EQ(GuideRowsShown(), GuideRows(5));
  }
}

TEST_F(SearchFlow, ListViewEntryEndedByEscRestoresItsGuide) {
  s.ListMode = true;
  Open(0);
  p.Keys({"a", keys::kEsc});
  SearchCards(s);
  EXPECT_EQ(GuideRowsShown(), GuideRows(5));
  EXPECT_EQ(s.SearchString, "");
}

// ---- Files that fail ---------------------------------------------------------

TEST_F(SearchFlow, AFailedSaveIsShownAndNothingIsSearched) {
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.WriteData("ADRS_A2.DAT", IndexWith({{0, kName, "x"}}));
  Open(0);
  s.CardTable[5][kName] = Sj("未保存");
  files.bad_writes.insert(DosPath(0));
  int reads_before = files.reads;
  EXPECT_TRUE(Search("x", {"any"}));

  EXPECT_EQ(files.reads, reads_before);
  EXPECT_EQ(p.Beeps(), 0);
  ASSERT_FALSE(waits.empty());
  EXPECT_TRUE(Contains(waits.back().row24, "ADRS_J2.DAT")) << waits.back().row24;
  EXPECT_EQ(s.CurrentIndex, 0);
  EXPECT_EQ(s.CardTable[5][kName], Sj("未保存"));
  EXPECT_EQ(s.CardTable[0][kName], "0-0");
  EXPECT_EQ(GuideRowsShown(), GuideRows(1));
}

TEST_F(SearchFlow, AFileThatCannotBeReadIsReportedAndSkipped) {
  p.WriteData("ADRS_J2.DAT", IndexWith({{1, kName, "山田"}}));
  p.WriteData("ADRS_K2.DAT", IndexWith({{2, kName, "山田"}}));
  p.WriteData("ADRS_T2.DAT", IndexWith({{3, kName, "山田"}}));
  Open(0);
  files.bad_reads.insert(DosPath(2));
  EXPECT_TRUE(Search("山田", {"y", "key after the report", "n"}));

  auto q = Questions();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].index, 0);
  EXPECT_EQ(q[1].index, 4);
  EXPECT_EQ(q[1].top, 3);
  // While the failure was shown, the path named the file the table held,
  // so a save at that moment could not write one file's cards into another.
  const Wait& report = waits[waits.size() - 2];
  EXPECT_TRUE(Contains(report.row24, "ADRS_K2.DAT")) << report.row24;
  EXPECT_EQ(report.path, DosPath(1));  // file 1 was loaded (created empty) last
  EXPECT_EQ(s.CurrentIndex, 4);
  EXPECT_EQ(s.IndexFilePath, DosPath(4));
  EXPECT_EQ(s.CardTable[3][kName], Sj("山田"));
  EXPECT_EQ(GuideRowsShown(), GuideRows(1));
}

TEST_F(SearchFlow, WhenTheCurrentFileCannotBeReadAgainItsCardsComeBackFromMemory) {
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  Open(0, 4, 1);
  s.CardTable[5][kName] = Sj("未保存");
  files.bad_reads.insert(DosPath(0));  // from now on: in the search and after it
  EXPECT_TRUE(Search("nothing", {"report 1", "report 2"}));

  EXPECT_EQ(s.CurrentIndex, 0);
  EXPECT_EQ(s.IndexFilePath, DosPath(0));
  EXPECT_EQ(s.CardTable[5][kName], Sj("未保存"));
  EXPECT_EQ(s.CardTable[6][kName], "6-0");
  EXPECT_EQ(s.TopCard, 4);
  // Both failures were shown with the path on file 0, whose cards the table held.
  ASSERT_GE(waits.size(), 2u);
  EXPECT_TRUE(Contains(waits[waits.size() - 2].row24, "ADRS_J2.DAT"));
  for (const auto& w : waits) EXPECT_EQ(w.path, DosPath(0));
  EXPECT_EQ(GuideRowsShown(), GuideRows(1));
  EXPECT_TRUE(Contains(p.ReadData("ADRS_J2.DAT"), Sj("未保存").c_str()));
}

}  // namespace
}  // namespace veln
