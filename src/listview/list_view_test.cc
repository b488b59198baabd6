#include "listview/list_view.h"

#include <gtest/gtest.h>

#include "screen/key_reader.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

const std::string kL = "l";
const std::string kLastKey = keys::kF1;  // ignored in both views

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

std::vector<std::string> Keys(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A program on a full fixture file that runs `script` and stops.
struct ListProgram : TestProgram {
  explicit ListProgram(const std::vector<std::string>& script) {
    WriteData("ADRS_J2.DAT", IndexFileOf(Seq(0, 63)));
    for (const auto& k : script) hm.keyboard.Push(k);
    hm.keyboard.Push(kLastKey);
    EXPECT_EQ(Run(), -1);
  }
  // The card a list line shows (its name "n-0"), or -1 for another text.
  int CardOnRow(int row) const {
    std::string text = Row(row);
    if (text.size() < 2 || text[0] != ' ') return -1;
    std::size_t dash = text.find("-0 ");
    if (dash == std::string::npos) return -1;
    return std::stoi(text.substr(1, dash - 1));
  }
  // Rows 3-23 whose first and last cells are in the cursor's colour.
  std::vector<int> CursorRows() const {
    std::vector<int> rows;
    for (int r = 3; r <= 23; ++r) {
      Colour a = ColourAt(r, 1), b = ColourAt(r, 80);
      if (a == Colour{0, 6} && b == Colour{0, 6}) {
        rows.push_back(r);
      } else {
        EXPECT_EQ(a, (Colour{7, 0})) << "row " << r;
        EXPECT_EQ(b, (Colour{7, 0})) << "row " << r;
      }
    }
    return rows;
  }
};

// ↓ n times from the start: card n selected (TopCard n - 2 in slot 2 from n = 2 on).
std::vector<std::string> Select(int n) { return Repeat(keys::kDown, n); }

struct WindowCase {
  const char* name;
  std::vector<std::string> keys;
  int top;         // TopCard after the keys
  int cursor;      // ListCursor
  int first;       // the card on the first list line
  int cursor_row;  // the highlighted row
};

const WindowCase kWindowCases[] = {
    {"entry at the start", {kL}, 0, 0, 0, 3},
    {"entry from slot 0", Keys({Select(12), {keys::kUp, keys::kUp, kL}}), 10, 10, 10, 3},
    {"entry from slot 1", Keys({Select(12), {keys::kUp, kL}}), 11, 11, 11, 3},
    {"entry from slot 2", Keys({Select(12), {kL}}), 12, 12, 12, 3},
    {"entry at card 63 shows 43 to 63", Keys({Select(63), {kL}}), 63, 63, 43, 23},
    {"up at card 0 changes nothing", {kL, keys::kUp, keys::kLeft}, 0, 0, 0, 3},
    {"down within the window moves the cursor", {kL, keys::kDown, keys::kRight}, 0, 2, 0, 5},
    {"down on the last line scrolls", Keys({{kL}, Repeat(keys::kDown, 21)}), 1, 21, 1, 23},
    {"down to card 63 reaches the lowest window", Keys({Select(42), {kL}, Repeat(keys::kDown, 21)}),
     43, 63, 43, 23},
    {"down at card 63 raises TopCard to 44, window unchanged",
     Keys({Select(42), {kL}, Repeat(keys::kDown, 22)}), 44, 63, 43, 23},
    {"further downs at card 63 change nothing", Keys({Select(42), {kL}, Repeat(keys::kDown, 25)}),
     44, 63, 43, 23},
    {"then up moves the cursor through the window",
     Keys({Select(42), {kL}, Repeat(keys::kDown, 22), Repeat(keys::kUp, 19)}), 44, 44, 43, 4},
    {"and up at TopCard moves both",
     Keys({Select(42), {kL}, Repeat(keys::kDown, 22), Repeat(keys::kUp, 20)}), 43, 43, 43, 3},
    {"and on, scrolling up",
     Keys({Select(42), {kL}, Repeat(keys::kDown, 22), Repeat(keys::kUp, 21)}), 42, 42, 42, 3},
    {"up from card 63 entered at 63", Keys({Select(63), {kL, keys::kUp}}), 62, 62, 43, 22},
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class ListWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ListWindow, TopCursorAndLines) {
  const WindowCase& c = GetParam();
  ListProgram p(c.keys);
  EXPECT_TRUE(p.state.ListMode);
  EXPECT_EQ(p.state.TopCard, c.top);
  EXPECT_EQ(p.state.ListCursor, c.cursor);
  for (int r = 3; r <= 23; ++r) EXPECT_EQ(p.CardOnRow(r), c.first + r - 3) << "row " << r;
  EXPECT_EQ(p.CursorRows(), std::vector<int>{c.cursor_row});
  EXPECT_EQ(p.CardOnRow(c.cursor_row), c.cursor);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListWindow, ::testing::ValuesIn(kWindowCases),
                         [](const auto& test_info) {
                           std::string n;
                           for (char ch : std::string(test_info.param.name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

TEST(ListView, EntryKeepsTheTopRowsAndShowsGuideFive) {
  ListProgram p({kL});
  EXPECT_TRUE(p.Row(1).starts_with("  Ｖeln Ver"));
  EXPECT_TRUE(p.Row(2).starts_with(std::string(30, ' ') + "    ［ 常用 ］    "));
  EXPECT_EQ(p.Row(24),
            "  << ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET:詳細表示  F7:切り取り  F8:複写  F9:貼付           ");
  EXPECT_EQ(p.Row(25),
            "                 S:検索     F:ﾌｧｲﾙ選択                                          ");
  EXPECT_EQ(p.Row(4), " 1-0" + Spaces(14) + " 1-1" + Spaces(10) + " 1-4" + Spaces(43) + " ");
}

TEST(ListView, ArrowsRedrawEvenWhenNothingMoves) {
  TestProgram p;
  std::vector<std::uint64_t> generations;
  p.hm.keyboard.before_key = [&] { generations.push_back(p.hm.screen.Generation()); };
  p.Keys({kL, keys::kUp, kLastKey});
  EXPECT_EQ(p.Run(), -1);
  ASSERT_EQ(generations.size(), 3u);
  EXPECT_NE(generations[2], generations[1]);
}

struct LineCase {
  const char* name;
  Card card;
  std::string line;  // the expected 80 bytes, as Shift-JIS written with Sj()
};

const std::string k17 = "ABCDEFGHIJKLMNOPQ";  // just fits after the leading space
const std::string k13 = "0123456789012";
const std::string k46(46, 'a');

std::vector<LineCase> LineCases() {
  std::string kana9 = Sj("あいうえおかきくけ");                                     // 18 bytes
  std::string addr = Sj("東京都千代田区千代田一丁目一番一号東京都千代田区千代田");  // 52 bytes
  return {
      {"empty card", Card{}, Spaces(80)},
      {"17-byte name, 13-byte phone, 46-byte address fit exactly", Card{k17, k13, "", "", k46, ""},
       " " + k17 + " " + k13 + " " + k46 + " "},
      {"longer fields are cut by bytes",
       Card{k17 + "RS", k13 + "34", "fax", "100", k46 + "bc", "free"},
       " " + k17 + " " + k13 + " " + k46 + " "},
      {"a double-byte character is cut in half", Card{kana9, "", "", "", addr, ""},
       " " + kana9.substr(0, 17) + Spaces(14) + " " + addr.substr(0, 46) + " "},
      {"fax, postal code and free line are not shown", Card{"", "", "fax", "123", "", "free"},
       Spaces(80)},
  };
}

TEST(ListView, LinesAreEightyBytesCutByBytes) {
  for (const LineCase& c : LineCases()) {
    std::string line = ListLine(c.card);
    EXPECT_EQ(line.size(), 80u) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
  }
}

TEST(ListView, AHalfCharacterShowsAsABlankOnTheScreen) {
  TestProgram p;
  CardRows rows{};
  rows[0] = Card{Sj("あいうえおかきくけ"), "", "", "", "", ""};
  p.WriteData("ADRS_J2.DAT", FormatIndexFile(rows));
  p.Keys({kL, kLastKey});
  p.Run();
  // Column 18 holds the lead byte of "け" alone; column 19 starts the phone cell.
  EXPECT_TRUE(p.Row(3).starts_with(" あいうえおかきく"));
  EXPECT_EQ(p.hm.screen.At(3, 18).byte, Sj("け")[0]);
  EXPECT_EQ(p.hm.screen.At(3, 19).byte, ' ');
  EXPECT_EQ(p.hm.screen.At(3, 20).byte, ' ');
}

// Leaving with RETURN or ESC: the card view shows the cursor's card first, selected.
struct LeaveCase {
  const char* name;
  std::vector<std::string> keys;
  int top;    // TopCard in the card view afterwards
  int slot0;  // the card number shown in slot 0 (row + 1)
};

const LeaveCase kLeaveCases[] = {
    {"RETURN on card 10", Keys({{kL}, Repeat(keys::kDown, 9), {keys::kReturn}}), 9, 10},
    {"ESC on card 10", Keys({{kL}, Repeat(keys::kDown, 9), {keys::kEsc}}), 9, 10},
    {"RETURN from slot 2 at once", Keys({Select(12), {kL, keys::kReturn}}), 12, 13},
    {"RETURN on card 63 (row 62)", Keys({Select(63), {kL, keys::kUp, keys::kReturn}}), 61, 62},
    {"ESC on card 64 (row 63)", Keys({Select(63), {kL, keys::kEsc}}), 61, 62},
    {"RETURN on card 64 (row 63)", Keys({Select(63), {kL, keys::kReturn}}), 61, 62},
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class ListLeave : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(ListLeave, CursorCardFirstAndSelected) {
  const LeaveCase& c = GetParam();
  ListProgram p(c.keys);
  EXPECT_FALSE(p.state.ListMode);
  EXPECT_EQ(p.state.TopCard, c.top);
  EXPECT_EQ(p.state.SelectedSlot, 0);
  std::string number = (c.slot0 < 10 ? " " : "") + std::to_string(c.slot0);
  EXPECT_TRUE(p.Row(3).starts_with("┏━ " + number + " ━")) << p.Row(3);
  EXPECT_TRUE(p.Row(4).starts_with("┃" + std::to_string(c.slot0 - 1) + "-0 ")) << p.Row(4);
  for (int r = 3; r <= 9; ++r) EXPECT_EQ(p.ColourAt(r, 1), (Colour{0, 7})) << "row " << r;
  for (int r = 10; r <= 23; ++r) EXPECT_EQ(p.ColourAt(r, 1), (Colour{7, 0})) << "row " << r;
  // The screen was cleared and rebuilt: the list frame is gone, the title and guide are back.
  EXPECT_EQ(p.Pixel(144, 100), 0);
  EXPECT_EQ(p.Pixel(300, 32), 0);
  EXPECT_EQ(p.Pixel(300, 5), 3);
  EXPECT_TRUE(p.Row(2).starts_with(std::string(30, ' ') + "    ［ 常用 ］    "));
  EXPECT_NE(p.Row(24).find("RET:ﾃﾞｰﾀ入力"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, ListLeave, ::testing::ValuesIn(kLeaveCases),
                         [](const auto& test_info) {
                           std::string n;
                           for (char ch : std::string(test_info.param.name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// The ruled frame, dot by dot, from its listed coordinates.
TEST(ListView, FramePixels) {
  ListProgram p({kL});
  auto expected = [](int x, int y) {
    bool in_rows = y >= 32 && y <= 368;
    if (y == 32 || y == 33 || y == 367 || y == 368) return 15;               // top and bottom rules
    if (in_rows && (x <= 1 || x >= 638 || x == 144 || x == 256)) return 15;  // edges and two rules
    if (y >= 48 && y <= 352 && y % 16 == 0) return x % 4 < 2 ? 7 : 0;        // dotted, 0xCCCC
    return -1;                                                               // not the frame's
  };
  int frame_dots = 0;
  for (int y = 16; y <= 399; ++y) {
    for (int x = 0; x < 640; ++x) {
      int want = expected(x, y);
      if (want < 0) continue;
      ++frame_dots;
      ASSERT_EQ(p.Pixel(x, y), want) << "x " << x << " y " << y;
    }
  }
  EXPECT_GT(frame_dots, 0);
  // Nothing else between the rules; the dotted box of the guide lines stays.
  for (int y : {31, 34, 47, 49, 366, 369})
    for (int x : {2, 4, 143, 145, 300, 637}) EXPECT_EQ(p.Pixel(x, y), 0) << "x " << x << " y " << y;
  EXPECT_EQ(p.Pixel(0, 399), 6);
  EXPECT_EQ(p.Pixel(1, 399), 0);
  EXPECT_EQ(p.Pixel(639, 380), 6);
}

}  // namespace
}  // namespace veln::test

namespace veln::test {
namespace {

// A card moved between two files without leaving the list view: cut, switch
// with F, paste, back to the card view, quit; both files hold the result.
TEST(ListView, CardMovedToAnotherFileWithinTheList) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(Seq(0, 63)));
  p.WriteData("ADRS_A2.DAT", IndexFileOf(Seq(100, 163)));
  // Y: the paste pushes the full file's card 64 out.
  p.Keys({kL, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kF7, "f", keys::kDown,
          keys::kReturn, keys::kF9, "y", keys::kEsc, "q"});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), Cat({Seq(0, 3), Seq(5, 63), {kEmpty}}));
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_A2.DAT")), Cat({Seq(100, 103), {4}, Seq(104, 162)}));
  EXPECT_EQ(p.Beeps(), 2);
}

}  // namespace
}  // namespace veln::test

namespace veln {
namespace {

TEST(ListView, TheSearchShowsItsHitInTheList) {
  test::TestProgram p;
  p.WriteData("ADRS_J2.DAT", test::IndexFileOf(test::Seq(0, 63)));
  p.WriteData("ADRS_N2.DAT", test::IndexFileOf({500, 501, 502}));
  // L, then S: "501-4" is card 1 of file 5; N (not Y) ends the search there.
  p.Keys({"l", "s"}).Type("501-4").Keys({keys::kReturn, "n"});
  p.Run();
  EXPECT_TRUE(p.state.ListMode);
  EXPECT_EQ(p.state.CurrentIndex, 5);
  EXPECT_EQ(p.state.ListCursor, 1);
  // The hit is the first line of the window.
  EXPECT_EQ(p.Row(3).rfind(" 501-0", 0), 0u);
  EXPECT_EQ(p.ColourAt(3, 1), (Colour{0, 6}));
  EXPECT_NE(p.Row(24).find("詳細表示"), std::string::npos);  // guide 5 again
}

}  // namespace
}  // namespace veln
