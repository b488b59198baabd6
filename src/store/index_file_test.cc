/*
 * Checks the index file in two layers. The format tests pass byte strings through ParseIndexFile
 * and FormatIndexFile without a disk, and hold that what was parsed survives being saved and
 * parsed again. The IndexFiles tests then work on the files of a TestProgram, where
 * SetIndexFilePath has to choose the path before LoadIndexFile or SaveIndexFile uses it.
 */
#include "store/index_file.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

std::string Lines(std::initializer_list<std::string> fields) {
  std::string out;
  for (const auto& f : fields) out += f + "\r\n";
  return out;
}

TEST(IndexFileFormat, ReadingRules) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> fields;  // the first fields of card 0 onwards
  } cases[] = {
      {"CR LF ends a line", "a\r\nb\r\n", {"a", "b", ""}},
      {"a lone CR ends a line too", "a\rb\r\n", {"a", "b", ""}},
      {"an LF not after a CR is data", "a\nb\r\nc\r\n", {"a\nb", "c"}},
      {"a CR right after such an LF is data", "a\n\rb\r\nc\r\n", {"a\n\rb", "c"}},
      {"NUL bytes are dropped", std::string("a\0b\r\n\0c\r\n", 9), {"ab", "c"}},
      {"0x1A ends the file",
       "a\r\nb\x1A"
       "c\r\n",
       {"a", "b", ""}},
      {"the last line needs no CR LF", "a\r\nlast", {"a", "last", ""}},
      {"a last line's trailing LFs are dropped", "a\r\nb\nc\n\n", {"a", "b\nc", ""}},
      {"a file of LF lines is one field", "a\nb\n", {"a\nb", ""}},
      {"CR CR gives an empty line", "a\r\r\nb\r\n", {"a", "", "b"}},
      {"blanks and katakana are kept", Sj("  ｱｲ　\r\n"), {Sj("  ｱｲ　")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto cards = ParseIndexFile(c.bytes);
    // Fields run card by card, six to a card, so i / 6 is the card and i % 6 its field. An
    // expected "" at the end of a list shows that the text gave no further line.
    for (std::size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(cards[i / 6][i % 6], c.fields[i]) << "field " << i;
  }
}

TEST(IndexFileFormat, ExtraLinesAreIgnoredAndMissingOnesAreEmpty) {
  std::string full = TestProgram::NumberedIndexFile();
  auto cards = ParseIndexFile(full + "extra\r\nmore\r\n");
  // The numbered file already fills all 384 fields, so its last one, field 5 of card 63, must not
  // be displaced by the two lines after it.
  EXPECT_EQ(cards[63][5], "63-5");
  auto shortened = ParseIndexFile(Lines({"only", "two"}));
  EXPECT_EQ(shortened[0][1], "two");
  EXPECT_EQ(shortened[0][2], "");
  EXPECT_EQ(shortened[63][5], "");
}

// The length 28 is given because the text holds a NUL, at which a plain C string would end. Its
// five lines, the two Shift-JIS ones, the 384 numbered ones and "tail" make 392, of which the
// first 384 are kept.
TEST(IndexFileFormat, SaveLoadSaveIsByteIdentical) {
  // Every reading rule at once, with more than 384 lines.
  std::string messy = std::string("f0\r\nf1\rf2\nmid\r\nx\0y\r\nlf\n\rcr\r\n", 28) +
                      Sj("漢字　\r\nｶﾅ \r\n") + TestProgram::NumberedIndexFile() + "tail";
  CardRows table;
  auto cards = ParseIndexFile(messy);
  std::copy(cards.begin(), cards.end(), table.begin());
  std::string saved = FormatIndexFile(table);
  auto again = ParseIndexFile(saved);
  // The cards are compared as well as the bytes: two equal saves alone would not show that the
  // first one kept every field.
  for (int i = 0; i < kCardCount; ++i) EXPECT_EQ(again[i], cards[i]) << "card " << i;
  CardRows table2;
  std::copy(again.begin(), again.end(), table2.begin());
  EXPECT_EQ(FormatIndexFile(table2), saved);
  EXPECT_EQ(cards[0][2], "f2\nmid");
  EXPECT_EQ(cards[0][4], "lf\n\rcr");
}

TEST(IndexFileFormat, AFileOfLfLinesSurvivesSaving) {
  // Saved as it was read, the trailing LF would swallow the CR LF after it
  // and, load after load, every field of the file.
  auto cards = ParseIndexFile("x\ny\n");
  CardRows table;
  std::copy(cards.begin(), cards.end(), table.begin());
  auto again = ParseIndexFile(FormatIndexFile(table));
  EXPECT_EQ(again[0][0], "x\ny");
  EXPECT_EQ(again[0][1], "");
  // The three bytes of "x\ny" on top of 384 line ends.
  EXPECT_EQ(FormatIndexFile(table).size(), 768u + 3);
}

TEST(IndexFileFormat, EmptyFileIs768BytesOfCrLf) {
  std::string empty = EmptyIndexFile();
  EXPECT_EQ(empty.size(), 768u);
  for (std::size_t i = 0; i < empty.size(); i += 2) ASSERT_EQ(empty.substr(i, 2), "\r\n");
  CardRows blank;
  EXPECT_EQ(FormatIndexFile(blank), empty);
}

TEST(IndexFileNames, NamesAndLabels) {
  EXPECT_EQ(IndexFileNames()[0], "ADRS_J2.DAT");
  EXPECT_EQ(IndexFileNames()[8], "ADRS_Y2.DAT");
  const char* labels[] = {"    ［ 常用 ］    ", "    ［ あ行 ］    ", "  ［ か・が行 ］  ",
                          "  ［ さ・ざ行 ］  ", "  ［ た・だ行 ］  ", "    ［ な行 ］    ",
                          "［ は・ば・ぱ行 ］", "    ［ ま行 ］    ", "［ や・ら・わ行 ］"};
  for (int n = 0; n < kIndexFileCount; ++n) {
    EXPECT_EQ(IndexLabel(n).size(), 18u);
    EXPECT_EQ(sjis::ToUtf8(IndexLabel(n)), labels[n]);
  }
  // The two bytes after the four blanks are the Shift-JIS form of the opening bracket, so the
  // label is held in that encoding and not in UTF-8.
  EXPECT_EQ(IndexLabel(0).substr(4, 2), "\x81\x6D");
}

TEST(IndexFiles, LoadCreatesAMissingFileAndSaveWritesTheTable) {
  TestProgram p;
  p.state.DataDirectory = "D:\\";
  SetIndexFilePath(p.state, 3);
  EXPECT_EQ(p.state.IndexFilePath, "D:\\ADRS_S2.DAT");
  // A value left in the table shows that loading the newly made empty file clears the rows too.
  p.state.CardTable[5][0] = "stale";
  LoadIndexFile(p.state, p.state.files());
  EXPECT_EQ(p.ReadData("ADRS_S2.DAT"), EmptyIndexFile());
  EXPECT_EQ(p.state.CardTable[5][0], "");
  p.state.CardTable[1][4] = Sj("東京都");
  SaveIndexFile(p.state, p.state.files());
  std::string saved = p.ReadData("ADRS_S2.DAT");
  EXPECT_EQ(saved.size(), 768u + 6);
  EXPECT_EQ(saved.substr(20, 8), Sj("東京都") + "\r\n");
}

// Loading reuses the table's strings, so the fields past the end of a short file have to be
// cleared one by one. The first file fills every field of rows 0-63, and a field that was skipped
// would still show its number. Row 64 lies outside what a load touches.
TEST(IndexFiles, AShortFileLeavesNoValuesOfThePreviousFile) {
  TestProgram p;
  p.state.DataDirectory = "D:\\";
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.WriteData("ADRS_A2.DAT", Lines({"a", "b", "c"}));
  SetIndexFilePath(p.state, 0);
  LoadIndexFile(p.state, p.state.files());
  SetIndexFilePath(p.state, 1);
  LoadIndexFile(p.state, p.state.files());
  EXPECT_EQ(p.state.CardTable[0][2], "c");
  EXPECT_EQ(p.state.CardTable[0][3], "");
  EXPECT_EQ(p.state.CardTable[40][1], "");
  EXPECT_TRUE(IsEmptyCard(p.state.CardTable[64]));
}

// The error leaves SwitchIndexFile before ParseIndexFileInto runs, and that call is the first to
// change the table.
TEST(IndexFiles, AFailedLoadKeepsTheTable) {
  TestProgram p;
  p.state.DataDirectory = "X:\\";  // no such drive
  p.state.CardTable[0][0] = "kept";
  SetIndexFilePath(p.state, 0);
  EXPECT_THROW(LoadIndexFile(p.state, p.state.files()), FileError);
  EXPECT_EQ(p.state.CardTable[0][0], "kept");
}

}  // namespace
}  // namespace veln
