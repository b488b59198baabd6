/*
 * Checks the exports at three levels: the bytes of each format, the menu with its guide rows and
 * files on disk, and the whole program run from the card view. Keys come from a script, and a wait
 * for a key that the script does not hold throws ScriptEnded. The fixture turns that into a false
 * result, so a test can stop at a message and inspect the screen while it still shows. Expected
 * bytes are mostly spelled out or built by small helpers here, not taken from the code under test.
 */
#include "export/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/key_reader.h"
#include "store/index_file.h"
#include "support/full_disk.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

const std::string kEmptyCsvLine = "\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

// Zero or negative times gives an empty string, so a remainder such as 64 less the number of cases
// needs no check.
std::string Repeat(std::string_view unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Puts the cards in rows 0, 1, 2 and so on; the other rows stay empty cards. The count is not
// checked against the rows of the table, so the caller must keep within them.
CardRows TableOf(const std::vector<Card>& cards) {
  CardRows t;
  for (std::size_t i = 0; i < cards.size(); ++i) t[i] = cards[i];
  return t;
}

// ---- The bytes of each format --------------------------------------------

TEST(CsvFormat, EmptyTableIs64LinesOfSixEmptyQuotedFields) {
  std::string csv = FormatCsv(CardRows{});
  // An empty line has 12 quotes, 5 commas and CR LF, 19 bytes in all, and 64 × 19 = 1216.
  EXPECT_EQ(csv.size(), 1216u);
  EXPECT_EQ(csv, Repeat(kEmptyCsvLine, 64));
}

TEST(CsvFormat, FieldsAreQuotedAsTheyAreWithNothingEscaped) {
  struct Case {
    Card card;
    std::string line;
  };
  // Seven double-byte characters make 14 bytes, so 14 × 8 + 5 = 117.
  const std::string long_address = Repeat(Sj("東京都千代田区"), 8) + "1-2-3";  // 117 bytes
  const std::vector<Case> cases = {
      {{}, kEmptyCsvLine},
      {{Sj("山田, 太郎"), "03-1234-5678", "", "123-4567", Sj("横浜市,中区"), Sj("ﾒﾓ ｶﾅ")},
       Sj("\"山田, 太郎\",\"03-1234-5678\",\"\",\"123-4567\",\"横浜市,中区\",\"ﾒﾓ ｶﾅ\"\r\n")},
      {{"say \"hi\"", "\"", "", "", "", "a\"\"b"},
       "\"say \"hi\"\",\"\"\",\"\",\"\",\"\",\"a\"\"b\"\r\n"},
      {{"", "", "", "", long_address, "  "},
       "\"\",\"\",\"\",\"\",\"" + long_address + "\",\"  \"\r\n"},
      // The trail byte 0x5C of a double-byte character is just a byte.
      {{Sj("ソ表"), "", "", "", "", ""}, "\"" + Sj("ソ表") + "\",\"\",\"\",\"\",\"\",\"\"\r\n"},
  };
  // Cards and expected lines are gathered side by side, so that one call of FormatCsv checks every
  // case in its own row.
  std::vector<Card> cards;
  std::string expected;
  for (const auto& c : cases) {
    cards.push_back(c.card);
    expected += c.line;
  }
  // The five cases take rows 0 to 4, which leaves 59 empty lines. A new case shortens this by
  // itself.
  expected += Repeat(kEmptyCsvLine, 64 - static_cast<int>(cases.size()));
  EXPECT_EQ(FormatCsv(TableOf(cards)), expected);
}

TEST(CsvFormat, SpareRowIsNotWritten) {
  CardRows t;
  // Row 64 lies just past the last card, so a loop that ran one row too far would write this name.
  t[64][kName] = "spare";
  EXPECT_EQ(FormatCsv(t), Repeat(kEmptyCsvLine, 64));
}

// Spelled out instead of built from the cell widths, so that a wrong width in RuleLine shows up.
// The runs of 16, 14 and 8 signs are each two shorter than their cell.
const std::string kEqualsRule =
    "================  ==============  ========  "
    "================================================\r\n";
const std::string kDashRule =
    "----------------  --------------  --------  "
    "------------------------------------------------\r\n";

TEST(ListFormat, EmptyTableIsHeadingBlankLinesAndAnEmptyLine) {
  // The heading goes through the same cells as the cards: the name heading is 4 bytes and gets 14
  // blanks, TEL gets 13, and the 2-byte postal mark gets 8. An empty card still fills its three
  // cells, 18 + 16 + 10 = 44 blanks, while its empty address adds nothing.
  std::string expected = kEqualsRule + Sj("氏名              TEL             〒        住所\r\n") +
                         kDashRule + Repeat(std::string(44, ' ') + "\r\n", 64) + "\r\n";
  // 18 + 16 + 10 bytes of cells, a last rule of 48 and CR LF make 94.
  EXPECT_EQ(kEqualsRule.size(), 94u);
  EXPECT_EQ(FormatList(CardRows{}), expected);
}

TEST(ListFormat, CellsArePaddedOrCutByteForByte) {
  struct Case {
    const char* what;
    Card card;  // Name, Tel, Fax, PostalCode, Address, FreeLine
    std::string line;
  };
  const std::string long_address = Repeat(Sj("大阪府大阪市北区梅田"), 6) + ", 9F";  // 124 bytes
  // A cut that falls inside a double-byte character leaves its lead byte alone at the end of the
  // cell. These three hold such lead bytes. For example, the 19-byte name is one letter and nine
  // characters: 18 bytes keep the letter, eight whole characters (17 bytes) and the first byte of
  // the ninth.
  const std::string kyu_lead = Sj("九").substr(0, 1);
  const std::string roku_lead = Sj("６").substr(0, 1);
  const std::string yuubin_lead = Sj("〒").substr(0, 1);
  const std::vector<Case> cases = {
      {"empty card", {}, std::string(44, ' ')},
      {"fax and free line are left out", {"", "", "FAX", "", "", "FREE"}, std::string(44, ' ')},
      {"half-width katakana count one byte each",
       {Sj("ﾔﾏﾀﾞ ﾀﾛｳ"), "03-1234-5678", "", "1", Sj("東京都")},
       Sj("ﾔﾏﾀﾞ ﾀﾛｳ") + std::string(10, ' ') + "03-1234-5678    1         " + Sj("東京都")},
      {"postal code of 8 bytes",
       {Sj("山田太郎"), "", "", "123-4567", "x"},
       Sj("山田太郎") + std::string(10, ' ') + std::string(16, ' ') + "123-4567  x"},
      {"postal code of 11 bytes is cut to 10",
       {"", "", "", "123-4567890", "A"},
       std::string(34, ' ') + "123-456789A"},
      {"postal code of 12 bytes is cut to 10",
       {"", "", "", Sj("〒123-4567ab"), "A"},
       std::string(34, ' ') + Sj("〒123-4567") + "A"},
      {"a double-byte character at the end of the postal code is cut in half",
       {"", "", "", Sj("1〒〒〒〒〒"), "A"},
       std::string(34, ' ') + Sj("1〒〒〒〒") + yuubin_lead + "A"},
      {"a name of 19 bytes loses the trail byte of its last character",
       {Sj("A一二三四五六七八九"), "", "", "", ""},
       Sj("A一二三四五六七八") + kyu_lead + std::string(26, ' ')},
      {"a telephone of 19 bytes is cut to 16",
       {"", Sj("T０３１２３４５６７"), "", "", ""},
       std::string(18, ' ') + Sj("T０３１２３４５") + roku_lead + std::string(10, ' ')},
      {"a long address is written whole",
       {"N", "T", "", "P", long_address},
       "N" + std::string(17, ' ') + "T" + std::string(15, ' ') + "P" + std::string(9, ' ') +
           long_address},
      {"trailing blanks of the address stay",
       {"", "", "", "", Sj("住所　 ")},
       std::string(44, ' ') + Sj("住所　 ")},
  };
  std::vector<Card> cards;
  for (const auto& c : cases) cards.push_back(c.card);
  std::string list = FormatList(TableOf(cards));

  // Splits the text at CR LF. Bytes after the last CR LF would make the find fail and stop the
  // test, so an unfinished last line cannot slip through.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < list.size();) {
    std::size_t end = list.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
    lines.push_back(list.substr(at, end - at));
    at = end + 2;
  }
  // Three heading lines, 64 cards and the closing empty line.
  ASSERT_EQ(lines.size(), 68u);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(lines[3 + i], cases[i].line) << cases[i].what;
  for (std::size_t i = 3 + cases.size(); i < 67; ++i) EXPECT_EQ(lines[i], std::string(44, ' '));
  EXPECT_EQ(lines[67], "");
}

// A block depends on the name alone: row 1 has every other field filled and still gives nothing,
// and row 64 has a name but is outside the cards.
TEST(AddressTextFormat, OnlyNamedCardsGiveBlocksOfFifteenLines) {
  const std::string long_free = Repeat(Sj("備考"), 50);  // 200 bytes, longer than the card's cell
  CardRows t;
  t[0] = {Sj("山田"), "", "", "", "", ""};
  t[1] = {"", "03-1111-2222", "03-1111-3333", "100-0001", Sj("東京都"), "memo"};
  t[2] = {Sj("ﾀﾅｶ "), "03, 4", "\"q\"", "123-4567", Sj("大阪市　"), long_free};
  t[64] = {"spare", "", "", "", "", ""};

  // The ten line ends after the name are its five empty fields and the five empty lines that close
  // the block: 4 + 1 + 10 = 15.
  std::string expected = "\r\n\r\n\r\n\r\n" + Sj("山田") + "\r\n" + Repeat("\r\n", 10);
  expected += "\r\n\r\n\r\n\r\n" + Sj("ﾀﾅｶ ") + "\r\n03, 4\r\n\"q\"\r\n123-4567\r\n" +
              Sj("大阪市　") + "\r\n" + long_free + "\r\n" + Repeat("\r\n", 5);
  EXPECT_EQ(FormatAddressText(t), expected);
  EXPECT_EQ(FormatAddressText(CardRows{}), "");
}

TEST(ExportFileNaming, LastThreeCharactersAreReplaced) {
  EXPECT_EQ(ExportFilePath("D:\\ADRS_J2.DAT", "CSV"), "D:\\ADRS_J2.CSV");
  EXPECT_EQ(ExportFilePath(".\\ADRS_Y2.DAT", "TXT"), ".\\ADRS_Y2.TXT");
}

// ---- The menu, the messages and the files on disk -----------------------

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override { UseDirectory("D:\\", 0); }

  State& s() { return p.state; }
  TextScreen& screen() { return p.hm.screen; }

  // Sets the directory and index before SetIndexFilePath, which builds the path for them. The card
  // table is left alone, so a test that switches index files must change the cards itself.
  void UseDirectory(std::string dos_dir, int index) {
    s().DataDirectory = std::move(dos_dir);
    s().CurrentIndex = index;
    SetIndexFilePath(s(), index);
  }

  // Runs `f`; false when it stopped waiting for a key the script does not hold.
  static bool Finishes(const std::function<void()>& f) {
    // Only ScriptEnded is caught. Another exception passes through and fails the test, so false
    // means a wait for a key and nothing else.
    try {
      f();
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  // Rows 24 and 25 full of one byte, to see exactly which cells are written.
  void FillGuideRows(char c) {
    // 160 bytes from column 1 cover both rows of 80. The colour (2, 0) differs from those the
    // exports use, so cells they leave alone can be told by colour too.
    screen().SetColour(2, 0);
    screen().Locate(24, 1);
    screen().Write(std::string(160, c));
  }

  // A set, because a directory is listed in no fixed order. Temporary files would be listed as
  // well, which is how the tests notice leftovers.
  std::set<std::string> DirectoryNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  // GoogleTest makes a new fixture for each test, so state, screen and files do not carry over
  // between tests, only between the cases of one loop.
  TestProgram p;
};

struct MessageCase {
  const char* key;
  const char* file;
  std::string row24;  // UTF-8, after rows 24 and 25 were filled with '#'
};

TEST_F(ExportTest, CompletionMessageNamesTheFileWithoutItsDirectory) {
  const std::vector<MessageCase> cases = {
      // 79 bytes from column 3: the last blank falls on row 25, column 1.
      {"1", "ADRS_K2.TXT",
       "##一覧形式ﾃｷｽﾄﾌｧｲﾙ ［ADRS_K2.TXT］ を出力しました。何かｷｰを押してください。     "},
      // 77 bytes: column 80 keeps what it held.
      {"2", "ADRS_K2.CSV",
       "##CSV 形式ﾌｧｲﾙ ［ADRS_K2.CSV］ を出力しました。何かｷｰを押してください。        #"},
      // 76 bytes: columns 79 and 80 keep what they held.
      {"3", "JYUSHO.TXT",
       "##Address ﾃｷｽﾄﾌｫｰﾏｯﾄﾌｧｲﾙ［JYUSHO.TXT］を出力しました。何かｷｰを押してください。##"},
  };
  // The directory has to exist first; otherwise the failure report would appear in place of the
  // completion message.
  fs::create_directories(p.DataPath("ADDR/BOOK"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    UseDirectory("D:\\ADDR\\BOOK\\", 2);
    // Filled again for every case, since the previous message would otherwise hide which cells the
    // next one writes.
    FillGuideRows('#');
    p.hm.keyboard.Push(c.key);
    // The script holds the menu key only, so the export stops in the wait after its message and
    // both rows can be read as the user sees them.
    EXPECT_FALSE(Finishes([&] { ExportMenu(s()); })) << "waits for a key after the message";
    EXPECT_EQ(p.Row(24), c.row24);
    EXPECT_EQ(p.ColourAt(24, 3), (Colour{6, 0}));
    EXPECT_EQ(p.Row(25), std::string(80, ' '));
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(p.ColourAt(25, col), (Colour{0, 0})) << col;
    EXPECT_TRUE(fs::exists(p.DataPath("ADDR/BOOK") / c.file));
  }
}

// Key 3 is not among the cases because ExportAddressText does not call ShowGuide after the wait.
TEST_F(ExportTest, AfterTheKeyTheCsvAndListExportsRestoreTheCommandSummary) {
  for (const char* key : {"1", "2"}) {
    SCOPED_TRACE(key);
    FillGuideRows('#');
    p.Keys({key, keys::kF1});  // a named key ends the wait too
    ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
    // Nothing pending means that the menu took the first key and the wait took the second.
    EXPECT_EQ(p.hm.keyboard.Pending(), 0u);
    EXPECT_NE(p.Row(24).find("<< ｺﾏﾝﾄﾞ >>"), std::string::npos);
    EXPECT_NE(p.Row(25).find("S:検索"), std::string::npos);
  }
}

TEST_F(ExportTest, MenuIgnoresOtherKeysAndEscBlanksOnlyRow25) {
  FillGuideRows('#');
  // The full-width digit is two bytes in Shift-JIS and so differs from "1". The keys before ESC
  // must all be passed over, or an export would start and leave a file.
  p.Keys({"4", "0", Sj("１"), "a", "T", keys::kF1, keys::kReturn, keys::kUp, keys::kEsc});
  ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
  EXPECT_EQ(p.hm.keyboard.Pending(), 0u);
  // The marks left in the first and last two columns show that the guide does not write there and
  // that ESC leaves row 24 as it is.
  EXPECT_EQ(p.Row(24),
            "##1:一覧形式  2:CSV 形式                                           [ESC]:ｷｬﾝｾﾙ##");
  EXPECT_EQ(p.Row(25), std::string(80, ' '));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(p.ColourAt(25, col), (Colour{0, 0})) << col;
  EXPECT_TRUE(DirectoryNames(p.data.path()).empty()) << "no file is written";
}

TEST_F(ExportTest, EachExportWritesTheTableInMemory) {
  // Nothing of this table is on disk: it stands for edits not saved yet.
  s().CardTable[0] = {Sj("山田"), "03", "", "100", Sj("東京"), ""};
  // Row 63 is the last card, so the table has content at both ends.
  s().CardTable[63] = {"Z", "", "", "", "", ""};
  // The expected bytes come from this copy, so an export that changed the table could not change
  // its own expectation.
  const CardRows before = s().CardTable;
  struct Case {
    const char* key;
    const char* file;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"1", "ADRS_J2.TXT", FormatList(before)},
      {"2", "ADRS_J2.CSV", FormatCsv(before)},
      {"3", "JYUSHO.TXT", FormatAddressText(before)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The older content tells the two ways of writing apart: the list and the CSV file lose it,
    // while the address text keeps it in front of the new block. A replacement that only overwrote
    // the start could leave some of it behind.
    p.WriteData(c.file, "an older export of another size\r\n");
    p.Keys({c.key, "x"});
    ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
    if (std::string(c.file) == "JYUSHO.TXT")
      EXPECT_EQ(p.ReadData(c.file), "an older export of another size\r\n" + c.bytes);
    else
      EXPECT_EQ(p.ReadData(c.file), c.bytes) << "written anew";
    EXPECT_EQ(s().CardTable, before);
  }
  EXPECT_EQ(DirectoryNames(p.data.path()),
            (std::set<std::string>{"ADRS_J2.TXT", "ADRS_J2.CSV", "JYUSHO.TXT"}))
      << "no temporary file is left behind";
}

// The new bytes must go into the file already there under its own spelling. The second check rules
// out another file with the upper-case name beside it.
TEST_F(ExportTest, ExistingExportFileIsFoundWhateverItsLetterCase) {
  p.WriteData("adrs_j2.csv", "old");
  p.Keys({"2", "x"});
  ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
  EXPECT_EQ(p.ReadData("adrs_j2.csv"), Repeat(kEmptyCsvLine, 64));
  EXPECT_FALSE(p.DataExists("ADRS_J2.CSV"));
}

// Builds the 15 lines of one card without FormatAddressText: four empty lines, six fields, five
// empty lines.
std::string Block(const Card& c) {
  std::string out = "\r\n\r\n\r\n\r\n";
  for (const auto& f : c) out += f + "\r\n";
  return out + Repeat("\r\n", 5);
}

TEST_F(ExportTest, AddressTextExportsAreAppendedInOrder) {
  const Card a = {"A", "1", "", "", "", ""};
  const Card b = {Sj("ﾋﾞｰ"), "", "", "", Sj("住所"), ""};
  const Card c = {"C", "", "", "", "", "free"};
  s().CardTable[5] = a;
  p.Keys({"3", "x"});
  ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
  // Another index file's cards, as after choosing it.
  UseDirectory("D:\\", 4);
  // Cleared so that the first card, in row 5, is not exported a second time along with the other
  // index file's cards.
  s().CardTable = CardRows{};
  s().CardTable[0] = b;
  s().CardTable[63] = c;
  p.Keys({"3", "x"});
  ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
  // The same one again appends it again.
  p.Keys({"3", "x"});
  ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
  // Both index files write to one file because its path depends on the data directory alone.
  // Within an export the order is that of the rows, and a repeated export is added again in full.
  EXPECT_EQ(p.ReadData("JYUSHO.TXT"), Block(a) + Block(b) + Block(c) + Block(b) + Block(c));
}

// The end-of-text byte 0x1A is looked for in the last 128 bytes, and the new text starts in its
// place. With 127 bytes after it the mark is the 128th from the end and goes; with 128 after it,
// it is the 129th and stays as ordinary text. Of several marks in a row the first one counts, so
// padding disappears as a whole.
TEST_F(ExportTest, AddressTextOverwritesAnEndOfTextByteNearTheEndOnly) {
  struct Case {
    const char* what;
    std::string existing;
    std::string kept;
  };
  const std::string x20(20, 'x');
  const std::vector<Case> cases = {
      {"ends with 0x1A", "abc\r\n\x1A", "abc\r\n"},
      {"padded with 0x1A", "abc\r\n\x1A\x1A\x1A", "abc\r\n"},
      {"0x1A exactly 128 bytes from the end", x20 + "\x1A" + std::string(127, 'y'), x20},
      {"0x1A 129 bytes from the end is kept", x20 + "\x1A" + std::string(128, 'y'),
       x20 + "\x1A" + std::string(128, 'y')},
      {"one far back kept, one near the end overwritten",
       x20 + "\x1A" + std::string(200, 'y') + "\x1A", x20 + "\x1A" + std::string(200, 'y')},
      {"empty file", "", ""},
  };
  const Card named = {Sj("名前"), "", "", "", "", ""};
  s().CardTable[0] = named;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.WriteData("JYUSHO.TXT", c.existing);
    p.Keys({"x"});
    ASSERT_TRUE(Finishes([&] { ExportAddressText(s()); }));
    EXPECT_EQ(p.ReadData("JYUSHO.TXT"), c.kept + Block(named));
  }
}

TEST_F(ExportTest, AddressTextWithoutNamedCardsCreatesAnEmptyFileAndSaysDone) {
  // An address and a telephone without a name give no block, so the append gets zero bytes. It
  // must still create the file and count as a success.
  s().CardTable[3] = {"", "03-1234-5678", "", "", Sj("住所だけ"), ""};
  FillGuideRows('#');
  EXPECT_FALSE(Finishes([&] { ExportAddressText(s()); }));
  EXPECT_TRUE(p.DataExists("JYUSHO.TXT"));
  EXPECT_EQ(p.ReadData("JYUSHO.TXT"), "");
  EXPECT_NE(p.Row(24).find("［JYUSHO.TXT］を出力しました。"), std::string::npos);
}

// A CSV reader that knows nothing of ours: Python's csv module.
TEST_F(ExportTest, CsvReadsBackWithPythonsCsvModule) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not installed";
  for (int i = 0; i < kCardCount; ++i) {
    // Leaves rows 4, 9 and so on up to 59 empty, 12 in all, so that lines of empty fields are read
    // back among full ones.
    if (i % 5 == 4) continue;  // some empty cards
    const std::string n = std::to_string(i);
    // The fields hold commas, blanks and half-width and double-byte text but no double quote:
    // FormatCsv writes a quote unescaped, and a CSV reader would not return such a field
    // unchanged.
    s().CardTable[static_cast<std::size_t>(i)] = {Sj("山田, 太郎") + n,
                                                  "03-1234," + n,
                                                  i % 2 ? "" : Sj("０３－９９９９"),
                                                  "123-4567",
                                                  Repeat(Sj("東京都千代田区，"), 7) + ", " + n,
                                                  Sj("ﾒﾓ: ｶﾀｶﾅ, 半角 ") + n};
  }
  p.Keys({"2", "x"});
  ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));

  const fs::path script = p.data.path() / "read.py";
  const fs::path out = p.data.path() / "fields.txt";
  {
    // The script writes each field as the hex of its cp932 bytes, with - for an empty one. That
    // makes the comparison exact byte for byte, and no comma or blank inside a field can be taken
    // for a separator. The empty newline argument passes CR LF to the csv module untouched.
    std::string py =
        "import csv, sys\n"
        "with open(sys.argv[1], encoding='cp932', newline='') as f, open(sys.argv[2], 'w') as o:\n"
        "    for row in csv.reader(f):\n"
        "        o.write(' '.join(field.encode('cp932').hex() or '-' for field in row) + '\\n')\n";
    p.WriteData("read.py", py);
  }
  // Single quotes keep a path with blanks in one piece for the shell; the paths must not hold a
  // single quote themselves.
  const std::string command = "python3 '" + script.string() + "' '" +
                              p.DataPath("ADRS_J2.CSV").string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::string expected;
  for (int i = 0; i < kCardCount; ++i) {
    const Card& card = s().CardTable[static_cast<std::size_t>(i)];
    for (int f = 0; f < kFieldCount; ++f) {
      if (f > 0) expected += ' ';
      std::string hex;
      // Read as unsigned char, because Shift-JIS bytes above 0x7F could be negative as plain char
      // and give a wrong index. 0x8E becomes 8 and e.
      for (unsigned char b : card[static_cast<std::size_t>(f)]) {
        static const char* digits = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
      }
      expected += hex.empty() ? "-" : hex;
    }
    expected += '\n';
  }
  EXPECT_EQ(p.ReadData("fields.txt"), expected);
}

// ---- Failed writes -------------------------------------------------------

struct FailureCase {
  const char* key;
  const char* file;
  const char* completion;  // a piece of the completion message that must not show
};
// Shared by the failure tests. The file names are those of index 0, so a test that uses them must
// have chosen that index.
const FailureCase kFailureCases[] = {
    {"1", "ADRS_J2.TXT", "一覧形式ﾃｷｽﾄﾌｧｲﾙ"},
    {"2", "ADRS_J2.CSV", "CSV 形式ﾌｧｲﾙ"},
    {"3", "JYUSHO.TXT", "Address ﾃｷｽﾄ"},
};

TEST_F(ExportTest, VanishedDataDirectoryIsReportedNotCompleted) {
  s().CardTable[0] = {"A", "", "", "", "", ""};
  // A failed export must leave the cards in memory as they were, since they may hold changes not
  // yet saved.
  const CardRows before = s().CardTable;
  for (const auto& c : kFailureCases) {
    SCOPED_TRACE(c.key);
    // This directory is never created, so each of the three writes fails.
    UseDirectory("D:\\GONE\\", 0);
    p.Keys({c.key});
    EXPECT_FALSE(Finishes([&] { ExportMenu(s()); })) << "waits for a key after the failure";
    const std::string row24 = p.Row(24);
    EXPECT_NE(row24.find(std::string("D:\\GONE\\") + c.file), std::string::npos) << row24;
    EXPECT_NE(row24.find("ﾌｧｲﾙかﾃﾞｨﾚｸﾄﾘがありません"), std::string::npos) << row24;
    EXPECT_EQ(row24.find(c.completion), std::string::npos) << row24;
    // The failure report has its own colour, while a completion message would stand here in (6,
    // 0).
    EXPECT_EQ(p.ColourAt(24, 3), (Colour{0, 4}));
    EXPECT_NE(p.Row(25).find("何かｷｰを押してください。"), std::string::npos);
    EXPECT_EQ(s().CardTable, before);
    // The write must not create the missing directory to get its way.
    EXPECT_FALSE(fs::exists(p.DataPath("GONE")));
  }
}

TEST_F(ExportTest, ReadOnlyExportFileIsReportedAndKept) {
  for (const auto& c : kFailureCases) {
    SCOPED_TRACE(c.key);
    p.WriteData(c.file, "old\r\n");
    // On POSIX systems a rename needs no write permission on the file it replaces. This pins that
    // a read-only export keeps its bytes even though the new text arrives by renaming.
    fs::permissions(p.DataPath(c.file), fs::perms::owner_read);
    p.Keys({c.key, "x"});
    ASSERT_TRUE(Finishes([&] { ExportMenu(s()); }));
    EXPECT_EQ(p.ReadData(c.file), "old\r\n");
  }
}

TEST_F(ExportTest, FullDiskKeepsTheOldFileAndTheTable) {
  FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  // Maps drive F: to the small disk, so that only the exports run out of room and the rest of the
  // test program keeps its own directory.
  p.hm.drive_map['F'] = disk.path();
  UseDirectory("F:\\", 0);
  // The closing 0x1A would be dropped by an append that worked; after a failed one even this byte
  // must still be there.
  const std::string old_file = "old export\r\n\x1A";
  for (const auto& c : kFailureCases) {
    // The old files have to be written before the disk is filled, while there is room for them.
    std::ofstream(disk.path() / c.file, std::ios::binary) << old_file;
  }
  disk.Fill();
  // Fills every row so that the exports have some size: a CSV line has 21 bytes of fields and 19
  // of quotes, commas and CR LF, which makes 64 × 40 = 2560 bytes.
  for (int i = 0; i < kCardCount; ++i)
    s().CardTable[static_cast<std::size_t>(i)] = {Repeat(Sj("名"), 8), "03", "", "1", "A", "F"};
  const CardRows before = s().CardTable;

  for (const auto& c : kFailureCases) {
    SCOPED_TRACE(c.key);
    p.Keys({c.key});
    EXPECT_FALSE(Finishes([&] { ExportMenu(s()); })) << "waits for a key after the failure";
    const std::string row24 = p.Row(24);
    EXPECT_NE(row24.find(std::string("F:\\") + c.file), std::string::npos) << row24;
    EXPECT_NE(row24.find("ﾃﾞｨｽｸがいっぱいです"), std::string::npos) << row24;
    EXPECT_EQ(row24.find(c.completion), std::string::npos) << row24;
    EXPECT_EQ(s().CardTable, before);
    std::ifstream in(disk.path() / c.file, std::ios::binary);
    // The extra parentheses keep this line from being read as the declaration of a function.
    std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(now, old_file);
  }
  // Besides the three old files only the filler that takes up the space may be there.
  EXPECT_EQ(DirectoryNames(disk.path()),
            (std::set<std::string>{".filler", "ADRS_J2.TXT", "ADRS_J2.CSV", "JYUSHO.TXT"}))
      << "no temporary file is left behind";
}

// ---- From the card view --------------------------------------------------

TEST(ExportFromCardView, TThenEachFormatThenQuit) {
  TestProgram p;
  const std::string index = TestProgram::NumberedIndexFile();
  p.WriteData("ADRS_J2.DAT", index);
  // Each export takes three keys: T, the format and one to end the wait. The ESC after 2 and the
  // F1 after 3 are such ending keys; only the later ESC cancels the menu.
  p.Keys({"T", "1", "x", "t", "2", keys::kEsc, "T", "3", keys::kF1, "t", keys::kEsc, "q"});
  EXPECT_EQ(p.Run(), 0);

  const std::string list = p.ReadData("ADRS_J2.TXT");
  EXPECT_EQ(list.substr(0, kEqualsRule.size()), kEqualsRule);
  // The numbers are card and field. Field 2, the fax, is missing, and the blanks fill the cells: 3
  // + 15 = 18, 3 + 13 = 16, 3 + 7 = 10.
  const std::string first = "0-0" + std::string(15, ' ') + "0-1" + std::string(13, ' ') + "0-3" +
                            std::string(7, ' ') + "0-4";
  const std::string last = "63-0" + std::string(14, ' ') + "63-1" + std::string(12, ' ') + "63-3" +
                           std::string(6, ' ') + "63-4";
  EXPECT_NE(list.find("\r\n" + first + "\r\n"), std::string::npos);
  // The 4 bytes are the line end of the last card and the empty line that closes the list.
  EXPECT_EQ(list.substr(list.size() - last.size() - 4), last + "\r\n\r\n");

  const std::string csv = p.ReadData("ADRS_J2.CSV");
  // Six fields of 3 bytes and 19 bytes of quotes, commas and CR LF make 37; with 4-byte fields the
  // last line has 43.
  EXPECT_EQ(csv.substr(0, 37), "\"0-0\",\"0-1\",\"0-2\",\"0-3\",\"0-4\",\"0-5\"\r\n");
  EXPECT_EQ(csv.substr(csv.size() - 43),
            "\"63-0\",\"63-1\",\"63-2\",\"63-3\",\"63-4\",\"63-5\"\r\n");

  const std::string text = p.ReadData("JYUSHO.TXT");
  // Four empty lines take 8 bytes, and six fields of 3 bytes with CR LF take 5 each.
  EXPECT_EQ(text.substr(0, 8 + 5 * 6),
            "\r\n\r\n\r\n\r\n0-0\r\n0-1\r\n0-2\r\n0-3\r\n0-4\r\n0-5\r\n");
  // Every card in this index file has a name, so all 64 give a block.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 64 * 15);

  // Exporting must not write to the index file, not even when the program quits afterwards.
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), index);
  EXPECT_NE(p.Row(24).find("<< ｺﾏﾝﾄﾞ >>"), std::string::npos) << "the command summary is back";
  EXPECT_NE(p.Row(25).find("S:検索"), std::string::npos);
}

TEST(ExportFromCardView, MenuShowsItsGuide) {
  TestProgram p;
  p.Keys({"t"});
  // The script ends while the menu waits, so the run returns -1 and the guide is still on the
  // screen.
  EXPECT_EQ(p.Run(), -1);
  // Skips the first two columns, which this guide does not write.
  EXPECT_EQ(p.Row(24).substr(2),
            "1:一覧形式  2:CSV 形式                                           [ESC]:ｷｬﾝｾﾙ  ");
  EXPECT_EQ(p.Row(25),
            "    出力形式を、数値ｷｰで選んでください。                                        ");
}

}  // namespace
}  // namespace veln::test
