/*
 * Checks the guide lines against the screen they leave behind: exact text, colours, cursor and
 * graphics dots for each message, then the wording of failures. The drawing tests over a filled
 * screen start from Fill, so a cell ShowGuide did not touch still reads 'X'. Expected texts are
 * UTF-8 while the screen and the message functions work in Shift-JIS, so widths are measured and
 * results compared after a conversion. Each test builds its own TestProgram, and no screen or key
 * is shared between tests.
 */
#include "screen/guide.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::RowText;
using test::Sj;
using test::TestProgram;

// What one message must leave on the screen. Text outside the given columns counts too: it must
// still be the fill.
struct GuideCase {
  int message;
  const char* row24;  // columns 3-78, or nullptr when row 24 is left alone
  int row25_from;
  const char* row25;  // from row25_from to its end
};

// Stays above kGuides, which keeps its c_str(): globals of one file are built in order, so further
// down the table would take a pointer from a string not yet constructed.
const std::string kSp80(80, ' ');

const GuideCase kGuides[] = {
    {1, "<< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET:ﾃﾞｰﾀ入力  L:一覧  F7:切り取り  F8:複写  F9:貼付 ", 3,
     "               S:検索     F:ﾌｧｲﾙ選択  T:変換   H:MS-DOS     P:設定   Q:終了 "},
    {2, "                   [→][←] ｷｰでﾌｧｲﾙを選択して [RET]キーを押して下さい。    ", 1,
     "                                                                   [ESC]:ｷｬﾝｾﾙ"},
    {3, nullptr, 1,
     "   ﾃﾞｰﾀを置くﾃﾞｨﾚｸﾄﾘ名を入力して[RET]ｷｰを押して下さい。            [ESC]:ｷｬﾝｾﾙ"},
    {4, nullptr, 1,
     "    検索文字列を入力して、[RET]を押してください。                  [ESC]:ｷｬﾝｾﾙ"},
    {5, "<< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET:詳細表示  F7:切り取り  F8:複写  F9:貼付         ", 3,
     "               S:検索     F:ﾌｧｲﾙ選択                                        "},
    {6, "[→][←] ｷｰ で編集項目を選択して [RET] ｷｰを押してください。      [ESC]:ｷｬﾝｾﾙ", 1,
     kSp80.c_str()},
    {7, "ﾃﾞｰﾀを入力して [RET] ｷｰを押してください。                        [ESC]:ｷｬﾝｾﾙ", 1,
     kSp80.c_str()},
    {8, "1:一覧形式  2:CSV 形式                                           [ESC]:ｷｬﾝｾﾙ", 3,
     "  出力形式を、数値ｷｰで選んでください。                                        "},
    {9, "Ｖelnを終了します。                         [Y]:終了する  [その他のｷｰ]:ｷｬﾝｾﾙ", 1,
     kSp80.c_str()},
};

// A screen full of 'X' in (2, 0), so every untouched cell shows.
void Fill(TextScreen& scr) {
  // Differs from the guide colour (6, 0), so a colour check cannot pass on a cell that was never
  // drawn.
  scr.SetColour(2, 0);
  for (int r = 1; r <= 25; ++r) {
    scr.Locate(r, 1);
    // Row 25 stops one short and its last cell is written separately, so the fill never runs a
    // full row across the bottom right corner.
    scr.Write(std::string(r == 25 ? 79 : 80, 'X'));
  }
  scr.Locate(25, 80);
  scr.Write("X");
}

class ShowGuideTest : public ::testing::TestWithParam<GuideCase> {};

TEST_P(ShowGuideTest, DrawsItsRowsAndNothingElse) {
  const GuideCase& g = GetParam();
  TestProgram p;
  Fill(p.hm.screen);
  ShowGuide(p.state, g.message);
  const TextScreen& scr = p.hm.screen;
  // Columns 1, 2, 79 and 80 stay 'X' around the text; messages 3 and 4 must leave the whole row
  // alone.
  std::string row24 = g.row24 ? std::string("XX") + g.row24 + "XX" : std::string(80, 'X');
  EXPECT_EQ(RowText(scr, 24), row24);
  std::string row25 = std::string(static_cast<std::size_t>(g.row25_from - 1), 'X') + g.row25;
  // Columns count Shift-JIS bytes: a kanji is 3 bytes in UTF-8 but 2 here, a half-width kana 3 but
  // 1. Taking the UTF-8 size would make the padding below too short.
  std::size_t bytes = sjis::FromUtf8(row25)->size();
  EXPECT_EQ(RowText(scr, 25), row25 + std::string(80 - bytes, 'X'));
  // Nothing scrolled, whatever reached column 80 of row 25.
  EXPECT_EQ(RowText(scr, 23), std::string(80, 'X'));
  EXPECT_EQ(RowText(scr, 1), std::string(80, 'X'));
  if (g.row24) {
    EXPECT_EQ(scr.At(24, 3).colour, (Colour{6, 0}));
  }
  EXPECT_EQ(scr.At(25, g.row25_from).colour, (Colour{6, 0}));
  EXPECT_EQ(scr.CurrentColour(), (Colour{6, 0}));
  // Message 7 leaves the cursor in column 1, left of its own text, which starts in column 3.
  if (g.message == 7) {
    EXPECT_EQ(scr.CursorRow(), 24);
    EXPECT_EQ(scr.CursorColumn(), 1);
  }
  // Only message 1 draws the dotted box.
  EXPECT_EQ(p.Pixel(0, 368), g.message == 1 ? 6 : 0);
}

INSTANTIATE_TEST_SUITE_P(AllMessages, ShowGuideTest, ::testing::ValuesIn(kGuides),
                         [](const auto& param_info) {
                           // Names the case by message number, so message 3 is reported as
                           // Message3 and not by its index 2.
                           return "Message" + std::to_string(param_info.param.message);
                         });

TEST(ShowGuide, OtherNumbersOnlySetColourAndCursor) {
  // The nearest numbers outside 1-9, and a negative one.
  for (int n : {0, 10, -1}) {
    TestProgram p;
    Fill(p.hm.screen);
    TextScreen before = p.hm.screen;
    ShowGuide(p.state, n);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(RowText(p.hm.screen, r), RowText(before, r));
    EXPECT_EQ(p.hm.screen.CursorRow(), 24);
    EXPECT_EQ(p.hm.screen.CursorColumn(), 3);
    EXPECT_EQ(p.hm.screen.CurrentColour(), (Colour{6, 0}));
  }
}

// With 16 dots to a text row, rows 24 and 25 cover y = 23 * 16 = 368 to 25 * 16 - 1 = 399.
TEST(ShowGuide, DottedBoxFramesTheTwoGuideRows) {
  TestProgram p;
  ShowGuide(p.state, 1);
  // Every other dot along each edge, starting with the corner.
  for (int x = 0; x < 639; ++x) {
    EXPECT_EQ(p.Pixel(x, 368), x % 2 == 0 ? 6 : 0) << x;
    EXPECT_EQ(p.Pixel(x, 399), x % 2 == 0 ? 6 : 0) << x;
  }
  EXPECT_EQ(p.Pixel(639, 368), 6);  // the corners belong to two edges
  // Stops before 399: the dot at (0, 399) belongs to the bottom edge and is lit, though 31 dots
  // down the left edge would leave it dark.
  for (int y = 368; y < 399; ++y) {
    EXPECT_EQ(p.Pixel(0, y), (y - 368) % 2 == 0 ? 6 : 0) << y;
    EXPECT_EQ(p.Pixel(639, y), (y - 368) % 2 == 0 ? 6 : 0) << y;
  }
  // Just inside the corner, just above it, and the middle: the box is neither filled nor thicker
  // than one dot.
  EXPECT_EQ(p.Pixel(1, 369), 0);
  EXPECT_EQ(p.Pixel(0, 367), 0);
  EXPECT_EQ(p.Pixel(320, 384), 0);
}

TEST(ShowGuide, MessageTwoAfterOneLeavesNoRemains) {
  TestProgram p;
  ShowGuide(p.state, 1);
  ShowGuide(p.state, 2);
  // Both words occur in message 1 and not in message 2, so finding one means old text was left
  // standing.
  EXPECT_EQ(RowText(p.hm.screen, 24).find("ｺﾏﾝﾄﾞ"), std::string::npos);
  EXPECT_EQ(RowText(p.hm.screen, 25).find("検索"), std::string::npos);
}

TEST(ReportFileError, NamesTheFileAndWaitsForAKey) {
  TestProgram p;
  // Queued beforehand because ReportFileError waits for a key; the empty queue afterwards shows
  // that it took this one.
  p.Keys({"x"});
  ReportFileError(p.state, FileError(FileError::Op::kWrite, "D:\\ADRS_J2.DAT", ENOSPC));
  EXPECT_NE(RowText(p.hm.screen, 24).find("D:\\ADRS_J2.DAT を書き込めません"), std::string::npos);
  EXPECT_EQ(p.hm.keyboard.Pending(), 0u);
  // A long directory gives way to the file's name.
  p.Keys({"x"});
  // 3 + 70 + 1 bytes of directory and 11 of name make 85, over the 76 a guide row text may have.
  std::string dir = "D:\\" + std::string(70, 'L') + "\\";
  ReportFileError(p.state, FileError(FileError::Op::kWrite, dir + "ADRS_J2.DAT", ENOSPC));
  // The blank before the name proves the directory is gone; with it, a backslash would stand
  // there.
  EXPECT_NE(RowText(p.hm.screen, 24).find(" ADRS_J2.DAT を書き込めません"), std::string::npos);
}

TEST(FileErrorMessage, NamesTheOperationTheFileAndTheReason) {
  FileError e(FileError::Op::kWrite, "D:\\ADRS_J2.DAT", ENOSPC);
  EXPECT_EQ(sjis::ToUtf8(DescribeFileError(e)),
            "D:\\ADRS_J2.DAT を書き込めません（ﾃﾞｨｽｸがいっぱいです）");
}

// Every reason names what happened, in the words of the operation.
TEST(FileErrorMessage, EachReasonSaysWhatHappened) {
  using Op = FileError::Op;
  // The operation matters as well as the error: EISDIR and EACCES read differently for kRead and
  // kWrite. The last case has no words of its own and shows number and name, 95 being the Linux
  // value.
  struct Case {
    Op op;
    int error;
    const char* reason;
  } cases[] = {
      {Op::kWrite, ENOSPC, "ﾃﾞｨｽｸがいっぱいです"},
      {Op::kWrite, EDQUOT, "ﾃﾞｨｽｸがいっぱいです"},
      {Op::kWrite, EFBIG, "ﾌｧｲﾙが大きすぎます"},
      {Op::kWrite, EROFS, "書き込み禁止のﾃﾞｨｽｸです"},
      {Op::kDelete, EROFS, "書き込み禁止のﾃﾞｨｽｸです"},
      {Op::kRead, EACCES, "読むことが許されていません"},
      {Op::kWrite, EACCES, "書き込みが許されていません"},
      {Op::kDelete, EPERM, "書き込みが許されていません"},
      {Op::kWrite, kReadOnlyFile, "読み取り専用のﾌｧｲﾙです"},
      {Op::kRead, ENOENT, "ﾌｧｲﾙかﾃﾞｨﾚｸﾄﾘがありません"},
      {Op::kWrite, ENOTDIR, "途中の名前がﾃﾞｨﾚｸﾄﾘではありません"},
      {Op::kRead, EISDIR, "ﾌｧｲﾙではなくﾃﾞｨﾚｸﾄﾘです"},
      {Op::kWrite, EISDIR, "同名のﾃﾞｨﾚｸﾄﾘがあります"},
      {Op::kRead, kNotRegularFile, "通常のﾌｧｲﾙではありません"},
      {Op::kWrite, kForeignLink, "自分のﾌｧｲﾙを指さないﾘﾝｸです"},
      {Op::kRead, ELOOP, "ﾘﾝｸが循環しています"},
      {Op::kWrite, kChangedElsewhere, "読み込んだ後で他のﾌﾟﾛｸﾞﾗﾑが書き換えました"},
      {Op::kWrite, EWOULDBLOCK, "他のﾌﾟﾛｸﾞﾗﾑが使っています"},
      {Op::kWrite, ETXTBSY, "使用中です"},
      {Op::kRead, EIO, "入出力ｴﾗｰです"},
      {Op::kRead, EILSEQ, "使えない文字を含む名前です"},
      {Op::kWrite, ENAMETOOLONG, "名前が長すぎます"},
      {Op::kRead, ENOMEM, "ﾒﾓﾘが足りません"},
      {Op::kRead, EMFILE, "開いているﾌｧｲﾙが多すぎます"},
      {Op::kRead, ENXIO, "装置がありません"},
      {Op::kWrite, EOPNOTSUPP, "ｴﾗｰ 95 EOPNOTSUPP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string text = sjis::ToUtf8(DescribeFileError(FileError(c.op, "D:\\F", c.error)));
    // Searching with the brackets makes the reason match whole, not as part of a longer one.
    EXPECT_NE(text.find(std::string("（") + c.reason + "）"), std::string::npos) << text;
  }
  // Two host files for one name: both are named.
  FileError two(Op::kWrite, "D:\\ADRS_J2.DAT", ENOTUNIQ, Sj("ADRS_J2.DAT と adrs_j2.dat"));
  // The names given with the error stand in the brackets, followed by があります.
  EXPECT_EQ(sjis::ToUtf8(DescribeFileError(two)),
            "D:\\ADRS_J2.DAT を書き込めません（ADRS_J2.DAT と adrs_j2.dat があります）");
  // A write in place that failed half way says so.
  FileError partly(Op::kWrite, "D:\\F", EIO);
  // Set after construction; it adds a sentence to the reason inside the same brackets.
  partly.partly_written = true;
  EXPECT_EQ(sjis::ToUtf8(DescribeFileError(partly)),
            "D:\\F を書き込めません（入出力ｴﾗｰです。途中まで書きました）");
}

TEST(HeldDirectory, NamesTheHolder) {
  EXPECT_EQ(sjis::ToUtf8(HeldDirectoryText("D:\\", "1234 veln /E")),
            "D:\\ は他のﾌﾟﾛｸﾞﾗﾑが使っています（pid 1234 veln /E）");
  // With an empty holder the "pid" goes too, and the text says that the program is unknown.
  EXPECT_EQ(sjis::ToUtf8(HeldDirectoryText("D:\\", "")),
            "D:\\ は他のﾌﾟﾛｸﾞﾗﾑが使っています（どのﾌﾟﾛｸﾞﾗﾑか分かりません）");
}

}  // namespace
}  // namespace veln
