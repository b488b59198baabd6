/*
 * Runs whole key scripts through the program and checks what cut, copy and paste leave behind.
 * Cards are stood for by numbers: a file is built from a list of them, and the table saved by "q"
 * is turned back into such a list. A table of cases covers the saved cards, the clipboard, the
 * beeps and the redraws in both views. The separate tests after it look at the guide lines and at
 * the rows and colours after a redraw.
 */
#include "screen/clipboard_keys.h"

#include <gtest/gtest.h>

#include "screen/key_reader.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

// Cards 0 to 63 with none empty, so a paste of a card that is not empty has to ask first.
const std::vector<int> kFull = Seq(0, 63);
const std::string kL = "l";

// The script is prefix, keys, suffix and then "q". Beeps are counted over the whole run, so a copy
// in the prefix counts too, while redraws has one letter for each entry of keys alone.
struct ClipCase {
  const char* name;
  std::vector<int> before;
  std::vector<std::string> prefix;  // reaches the current card
  int current;                      // the card the keys act on
  std::vector<std::string> keys;    // the keys under test
  std::vector<std::string> suffix;  // before the closing "q"
  std::vector<int> after;           // as saved by "q"
  int clipboard;
  int beeps;
  std::string redraws;  // per key of `keys`: 'y' the screen was redrawn, 'n' untouched
};

// Joins key lists in order; the cases use it for prefixes and the test for the whole script.
std::vector<std::string> Keys(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string> kDown63 = Repeat(keys::kDown, 63);

// In the case with two pastes, F8 beeps without touching the screen, each F9 draws the question,
// and each answer pastes, redraws and beeps: "nyyyy" and three beeps. The file ends as 0, 1, 2, 2,
// 2, 3 to 61, which is 64 cards again with 62 and 63 gone.
const ClipCase kClipCases[] = {
    {"cut card 0 of a full file",
     kFull,
     {},
     0,
     {keys::kF7},
     {},
     Cat({Seq(1, 63), {kEmpty}}),
     0,
     1,
     "y"},
    {"cut card 63", kFull, kDown63, 63, {keys::kF7}, {}, Cat({Seq(0, 62), {kEmpty}}), 63, 1, "y"},
    {"cut and paste card 63", kFull, kDown63, 63, {keys::kF7, keys::kF9}, {}, kFull, 63, 2, "yy"},
    {"cut and paste in the middle",
     kFull,
     Repeat(keys::kDown, 30),
     30,
     {keys::kF7, keys::kF9},
     {},
     kFull,
     30,
     2,
     "yy"},
    {"empty clipboard pastes silently", kFull, {}, 0, {keys::kF9}, {}, kFull, kEmpty, 0, "n"},
    {"copy, then two pastes push cards 62 and 63 out, each after Y",
     kFull,
     Repeat(keys::kDown, 2),
     2,
     {keys::kF8, keys::kF9, "y", keys::kF9, "Y"},
     {},
     Cat({Seq(0, 1), {2, 2, 2}, Seq(3, 61)}),
     2,
     3,
     "nyyyy"},
    {"paste on card 63 replaces it after Y",
     kFull,
     Keys({{keys::kF8}, kDown63}),
     63,
     {keys::kF9, "y"},
     {},
     Cat({Seq(0, 62), {0}}),
     0,
     2,
     "yy"},
    {"a paste that would push card 64 out: any other key cancels",
     kFull,
     {keys::kF8},
     0,
     {keys::kF9, "n", keys::kF9, keys::kReturn},
     {},
     kFull,
     0,
     1,
     "yyyy"},
    {"an empty card 64 pastes without a question",
     Seq(0, 62),
     {keys::kF8},
     0,
     {keys::kF9},
     {},
     Cat({{0}, Seq(0, 62)}),
     0,
     2,
     "y"},
    {"list view: a full file asks too",
     kFull,
     {kL, keys::kDown, keys::kF8},
     1,
     {keys::kF9, "y"},
     {keys::kEsc},
     Cat({{0, 1, 1}, Seq(2, 62)}),
     1,
     2,
     "yy"},
    {"cut of an empty card empties the clipboard",
     Seq(0, 9),
     Keys({{keys::kF8}, Repeat(keys::kDown, 20)}),
     20,
     {keys::kF7, keys::kF9},
     {},
     Seq(0, 9),
     kEmpty,
     2,
     "yn"},
    {"list view: the cursor's card, not the card view's",
     kFull,
     {keys::kDown, kL, keys::kDown, keys::kDown},
     3,
     {keys::kF7},
     {keys::kEsc},
     Cat({Seq(0, 2), Seq(4, 63), {kEmpty}}),
     3,
     1,
     "y"},
    {"list view: cut, up, paste swaps two cards",
     kFull,
     Keys({{kL}, Repeat(keys::kDown, 50)}),
     50,
     {keys::kF7, keys::kUp, keys::kF9},
     {keys::kEsc},
     Cat({Seq(0, 48), {50, 49}, Seq(51, 63)}),
     50,
     2,
     "yyy"},
};

// GoogleTest finds this by its name and prints the case's title instead of its raw bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// The 64 cards, the missing ones empty.
std::vector<int> Padded(std::vector<int> cards) {
  // Lets a case list only the cards up to the last one that matters: Seq(0, 9) grows to 64
  // entries, the last 54 of them empty.
  cards.resize(kCardCount, kEmpty);
  return cards;
}

class ClipboardCases : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipboardCases, TableClipboardBeepsAndRedraw) {
  const ClipCase& c = GetParam();
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(c.before));
  std::vector<std::string> script = Keys({c.prefix, c.keys, c.suffix, {"q"}});
  for (const auto& k : script) p.hm.keyboard.Push(k);

  // Before each key: the screen's generation, and the current card at the first key under test.
  std::vector<std::uint64_t> generations;
  // No card has this index, so the check fails if the first key under test is never reached.
  int current = -99;
  // Runs before a key is handed over, so each entry shows the screen as the keys before it left
  // it.
  p.hm.keyboard.before_key = [&] {
    // The sizes match exactly once, before the first key under test, because this key's own entry
    // is pushed only afterwards.
    if (generations.size() == c.prefix.size()) {
      const State& s = p.state;
      current = s.ListMode ? s.ListCursor : s.TopCard + s.SelectedSlot;
    }
    generations.push_back(p.hm.screen.Generation());
  };

  // The run has to end by way of "q", since the saved file is read back below.
  ASSERT_EQ(p.Run(), 0);
  EXPECT_EQ(current, c.current);
  EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), Padded(c.after));
  EXPECT_EQ(NumberOf(p.state.CardClipboard), c.clipboard);
  EXPECT_EQ(p.Beeps(), c.beeps);
  // The table has one element beyond the 64 cards; cutting and pasting must leave it empty.
  EXPECT_TRUE(IsEmptyCard(p.state.CardTable[64]));
  std::string redraws;
  for (std::size_t k = 0; k < c.keys.size(); ++k) {
    std::size_t i = c.prefix.size() + k;
    // The key at i is judged by the state before the key that follows it. That entry exists even
    // for the last key under test, because at least "q" comes after it.
    redraws += generations.at(i + 1) != generations.at(i) ? 'y' : 'n';
  }
  EXPECT_EQ(redraws, c.redraws);
}

// Test names may hold only letters, digits and underscores, so every other character of the title
// becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Cases, ClipboardCases, ::testing::ValuesIn(kClipCases),
                         [](const auto& test_info) {
                           std::string n;
                           for (char ch : std::string(test_info.param.name))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// The question on the guide lines, and the view's own guide back after it.
TEST(Clipboard, APasteThatWouldPushCard64OutAsksOnTheGuideLines) {
  for (bool list : {false, true}) {
    for (const char* answer : {"y", "x"}) {
      SCOPED_TRACE(std::string(list ? "list view, " : "card view, ") + answer);
      TestProgram p;
      p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
      if (list) p.Keys({kL});
      // The closing "x" does nothing itself; it gives the hook one more snapshot, taken after the
      // answer has been dealt with.
      p.Keys({keys::kF8, keys::kF9, answer, "x"});
      std::vector<std::string> guides;
      p.hm.keyboard.before_key = [&] { guides.push_back(p.Rows(24, 25)); };
      p.Run();
      // The last snapshot is the one before the closing "x", so the one before that still shows
      // the question.
      const std::string& asked = guides[guides.size() - 2];  // before the answer
      EXPECT_NE(asked.find("ｶｰﾄﾞ 64 が押し出されて消えます。"), std::string::npos) << asked;
      EXPECT_NE(asked.find("[Y]:貼り付ける  [その他のｷｰ]:ｷｬﾝｾﾙ"), std::string::npos) << asked;
      const std::string& after = guides.back();
      // Text found in only one of the two command summaries, which proves that the guide of the
      // right view came back.
      EXPECT_NE(after.find(list ? "RET:詳細表示" : "RET:ﾃﾞｰﾀ入力"), std::string::npos) << after;
      EXPECT_EQ(NumberOf(p.state.CardTable[0]), 0);
      // After "y" the copy of card 0 stands in front of the original, so index 1 holds 0 again and
      // index 63 holds 62. After "x" nothing has moved.
      EXPECT_EQ(NumberOf(p.state.CardTable[1]), std::string(answer) == "y" ? 0 : 1);
      EXPECT_EQ(NumberOf(p.state.CardTable[63]), std::string(answer) == "y" ? 62 : 63);
    }
  }
}

// The redraw shows the moved cards where they now stand, in the view that is active.
TEST(Clipboard, CutRedrawsTheCardViewTexts) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  p.Keys({keys::kDown, keys::kF7});
  p.Run();
  // Row 1 (card number 2) was cut: slot 1 shows what was row 2, still selected.
  EXPECT_TRUE(p.Row(10).starts_with("┏━  2 ━")) << p.Row(10);
  // The number in the frame belongs to the position and stays 2, while the texts come from the
  // record that moved up.
  EXPECT_TRUE(p.Row(11).starts_with("┃2-0             │")) << p.Row(11);
  EXPECT_EQ(p.ColourAt(11, 3), (Colour{0, 7}));
  EXPECT_EQ(p.state.SelectedSlot, 1);
  EXPECT_EQ(p.state.TopCard, 0);
}

TEST(Clipboard, PasteRedrawsTheListAtTheCursor) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", IndexFileOf(kFull));
  // The copy is taken in the card view and pasted in the list: the clipboard outlives the change
  // of view, and the paste goes by the list's cursor.
  p.Keys({keys::kF8, kL, keys::kDown, keys::kDown, keys::kF9, "y"});
  p.Run();
  // The list starts at card 0; the copy of card 0 now stands on the cursor's line (card 2).
  EXPECT_EQ(p.Row(5).substr(0, 8), " 0-0    ");
  EXPECT_EQ(p.ColourAt(5, 1), (Colour{0, 6}));
  EXPECT_EQ(p.Row(6).substr(0, 8), " 2-0    ");
  EXPECT_EQ(p.ColourAt(6, 1), (Colour{7, 0}));
  // The paste leaves both selections alone, the list's cursor and the card view's top card.
  EXPECT_EQ(p.state.ListCursor, 2);
  EXPECT_EQ(p.state.TopCard, 0);
}

}  // namespace
}  // namespace veln::test
