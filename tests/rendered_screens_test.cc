// The address book's screens as a terminal shows them: the program runs on
// the headless machine, its screen and graphics plane go through the
// terminal renderer into the test emulator, and the emulator's cells are
// checked, in both ambiguous widths where the width matters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/vt_screen.h"
#include "platform/key_values.h"
#include "platform/terminal/renderer.h"
#include "support/test_program.h"

namespace veln {
namespace {

using terminal::Charset;
using terminal::Renderer;
using terminal::RenderOptions;

// What a terminal of the given ambiguous width shows of the program's screen.
struct Shown {
  explicit Shown(const test::TestProgram& p, int width = 1)
      : renderer(RenderOptions{width, Charset::kUtf8, true}), vt(25, 80, width) {
    vt.Feed(renderer.Render(p.hm.screen, p.hm.graphics));
  }
  Renderer renderer;
  e2e::VtScreen vt;
};

// The colours a cell shows, reverse video undone: ANSI 0-7, 8-15 bright,
// -1 the terminal's own default (black or white, as the user set it).
struct Seen {
  int fg, bg;
  friend bool operator==(const Seen&, const Seen&) = default;
};
Seen SeenColours(const e2e::VtCell& c) {
  int fg = c.fg == 9 ? -1 : c.fg + (c.bright ? 8 : 0);
  int bg = c.bg == 9 ? -1 : c.bg + (c.bg_bright ? 8 : 0);
  if (c.reverse) std::swap(fg, bg);
  return {fg, bg};
}
constexpr int kBlack = 0, kYellow = 3, kWhite = 7, kBrightWhite = 15;

std::string At(int row, int column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column);
}

// A row's characters from column 2 on (column 1 holds a one-column glyph:
// a blank, or the guide box's edge).
std::string FromColumnTwo(const std::string& row) {
  std::size_t n = 1;
  while (n < row.size() && (static_cast<unsigned char>(row[n]) & 0xC0) == 0x80) ++n;
  return row.substr(n);
}

// The search prompt and the data directory label put "［" in columns 2 and
// 3 of row 24; the texts written later from column 3 leave its first half
// in column 2, which must show as a blank and never pair with them.
TEST(RenderedScreens, AHalfLeftInColumnTwoPairsWithNothingWrittenLater) {
  const struct {
    std::vector<std::string> keys;
    std::string row24;  // from column 2
  } cases[] = {
      {{"S", keys::kEsc, "T", "1"}, " 一覧形式ﾃｷｽﾄﾌｧｲﾙ ［ADRS_J2.TXT］ を出力しました。"},
      {{"S", keys::kEsc, "T", "2"}, " CSV 形式ﾌｧｲﾙ ［ADRS_J2.CSV］ を出力しました。"},
      {{"P", keys::kEsc, "T", "3"}, " Address ﾃｷｽﾄﾌｫｰﾏｯﾄﾌｧｲﾙ［JYUSHO.TXT］を出力しました。"},
      {{"S", keys::kEsc, keys::kEsc}, " Ｖelnを終了します。"},
      {{"S", keys::kEsc}, " << ｺﾏﾝﾄﾞ >> "},
  };
  for (const auto& c : cases) {
    std::string keys_typed;
    for (const std::string& k : c.keys) keys_typed += (k == keys::kEsc ? "ESC" : k) + " ";
    for (int width : {1, 2}) {
      test::TestProgram p;
      for (const std::string& k : c.keys) p.Keys({k});
      p.Run();
      Shown shown(p, width);
      std::string what = keys_typed + "width " + std::to_string(width);
      EXPECT_EQ(FromColumnTwo(shown.vt.Row(24)).substr(0, c.row24.size()), c.row24) << what;
      EXPECT_EQ(shown.vt.At(24, 2).ch, " ") << what;
      EXPECT_EQ(FromColumnTwo(test::RowText(p.hm.screen, 24)).substr(0, c.row24.size()), c.row24)
          << what;
    }
  }
}

// The screen must look the same on a terminal set to black on white as on
// one set to white on black: no cell may be left in the terminal's own
// colours, and the highlights stand out as on the old machine's black
// screen.
TEST(RenderedScreens, EveryCellShowsTheMachinesColoursNotTheTerminals) {
  const std::vector<std::vector<std::string>> screens = {
      {},                                           // the card view
      {keys::kReturn},                              // choosing a field
      {keys::kReturn, keys::kDown, keys::kReturn},  // typing into a field
      {"L"},                                        // the list view
      {"T"},                                        // the export menu
      {"S"},                                        // the search prompt
      {"P"},                                        // the data directory prompt
  };
  for (const auto& typed : screens) {
    test::TestProgram p;
    p.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
    for (const std::string& k : typed) p.Keys({k});
    p.Run();
    Shown shown(p);
    std::string what = "after " + std::to_string(typed.size()) + " keys, first " +
                       (typed.empty() ? "none" : typed.front());
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const e2e::VtCell& cell = shown.vt.At(r, c);
        Seen seen = SeenColours(cell);
        ASSERT_NE(seen.bg, -1) << what << ", " << At(r, c);
        // An erased blank shows no foreground; anything drawn does.
        if (cell.ch != " " || cell.underline || cell.overline) {
          ASSERT_NE(seen.fg, -1) << what << ", " << At(r, c) << ": " << cell.ch;
        }
      }
    }
  }
}

TEST(RenderedScreens, TheHighlightsStandOutFromTheirCards) {
  test::TestProgram p;
  p.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
  p.Run();
  Shown card_view(p);
  const e2e::VtScreen& v = card_view.vt;
  EXPECT_EQ(SeenColours(v.At(4, 3)), (Seen{kBlack, kWhite})) << "the selected card's name";
  EXPECT_EQ(SeenColours(v.At(4, 10)), (Seen{kBlack, kWhite})) << "a blank of the selected card";
  EXPECT_EQ(SeenColours(v.At(11, 3)), (Seen{kWhite, kBlack})) << "another card's name";
  EXPECT_EQ(SeenColours(v.At(24, 4)).fg, kYellow) << "the guide";

  test::TestProgram q;
  q.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
  q.Keys({keys::kReturn});
  q.Run();
  Shown editing(q);
  Seen field = SeenColours(editing.vt.At(4, 3));  // the highlighted name, "0-0"
  Seen field_blank = SeenColours(editing.vt.At(4, 10));
  Seen card = SeenColours(editing.vt.At(4, 30));  // a blank of the same card
  EXPECT_NE(field.fg, field.bg) << "the highlighted field's text";
  EXPECT_NE(field_blank.bg, card.bg) << "the highlighted field against its card";
  EXPECT_EQ(field_blank.bg, kBrightWhite);
  EXPECT_EQ(card.bg, kBlack);

  test::TestProgram l;
  l.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
  l.Keys({"L"});
  l.Run();
  Shown list(l);
  EXPECT_EQ(SeenColours(list.vt.At(3, 2)), (Seen{kBlack, kYellow})) << "the list cursor";
  EXPECT_EQ(SeenColours(list.vt.At(4, 2)), (Seen{kWhite, kBlack})) << "another line";
}

bool IsLeftRule(const std::string& ch) { return ch == "▏" || ch == "|"; }
bool IsRightRule(const std::string& ch) { return ch == "▕" || ch == "|"; }

// The dotted box around the guide lines is yellow (graphics colour 6): its
// edges and its top and bottom lines stay yellow whatever text and colour
// the guide lines get written in (an export clears row 25 in black, the
// search writes its prompt from column 1 in yellow).
TEST(RenderedScreens, TheGuideBoxKeepsItsColourWhateverIsWrittenInIt) {
  const std::vector<std::vector<std::string>> paths = {
      {},
      {"S", keys::kEsc},
      {"T", "1", "x"},
      {"T", "2", "x"},
      {"T", "3", "x"},
      {"T", "1"},  // the export's message, waiting for a key
      {"P", keys::kEsc},
  };
  for (const auto& typed : paths) {
    for (int width : {1, 2}) {
      test::TestProgram p;
      for (const std::string& k : typed) p.Keys({k});
      p.Run();
      Shown shown(p, width);
      std::string what = std::to_string(typed.size()) + " keys, first " +
                         (typed.empty() ? "none" : typed.front()) + ", width " +
                         std::to_string(width);
      const e2e::VtScreen& v = shown.vt;
      for (int r : {24, 25}) {
        EXPECT_TRUE(IsLeftRule(v.At(r, 1).ch)) << what << ", " << At(r, 1) << ": " << v.At(r, 1).ch;
        EXPECT_TRUE(IsRightRule(v.At(r, 80).ch))
            << what << ", " << At(r, 80) << ": " << v.At(r, 80).ch;
        for (int c : {1, 80}) {
          EXPECT_FALSE(v.At(r, c).wide) << what << ", " << At(r, c);
          EXPECT_EQ(SeenColours(v.At(r, c)).fg, kYellow) << what << ", " << At(r, c);
        }
      }
      for (int c = 1; c <= 80; ++c) {
        EXPECT_TRUE(v.At(24, c).overline) << what << ", " << At(24, c);
        EXPECT_TRUE(v.At(25, c).underline) << what << ", " << At(25, c);
        for (int r : {24, 25}) {
          // The line shows in the colour of the cell's text; a blank's is the line's own.
          if (v.At(r, c).ch == " ") {
            EXPECT_EQ(SeenColours(v.At(r, c)).fg, kYellow) << what << ", " << At(r, c);
          }
        }
      }
    }
  }
}

// The list view's frame: a rule down the left edge of columns 1, 19 and 33
// and the right edge of column 80 on every list row, one column wide
// whatever width the terminal gives ambiguous characters.
TEST(RenderedScreens, TheListsRulesStandAtTheirColumnsInBothWidths) {
  for (int width : {1, 2}) {
    test::TestProgram p;
    p.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
    p.Keys({"L", keys::kDown});
    p.Run();
    Shown shown(p, width);
    const e2e::VtScreen& v = shown.vt;
    for (int r = 3; r <= 23; ++r) {
      std::string what = "width " + std::to_string(width) + ", ";
      for (int c : {1, 19, 33})
        EXPECT_TRUE(IsLeftRule(v.At(r, c).ch)) << what << At(r, c) << ": " << v.At(r, c).ch;
      EXPECT_TRUE(IsRightRule(v.At(r, 80).ch)) << what << At(r, 80) << ": " << v.At(r, 80).ch;
      for (int c : {1, 19, 33, 80}) {
        EXPECT_FALSE(v.At(r, c).wide) << what << At(r, c);
        Seen seen = SeenColours(v.At(r, c));
        EXPECT_NE(seen.fg, seen.bg) << what << At(r, c);
        if (r != 4) {  // not the list cursor's line
          EXPECT_EQ(seen.fg, kWhite) << what << At(r, c) << ": the rules' colour";
        }
      }
      // The texts keep their columns: the card number leads each field.
      std::string card = std::to_string(r - 3);
      EXPECT_EQ(v.At(r, 2).ch, card.substr(0, 1)) << what << At(r, 2);
      EXPECT_EQ(v.At(r, 20).ch, card.substr(0, 1)) << what << At(r, 20);
      EXPECT_EQ(v.At(r, 34).ch, card.substr(0, 1)) << what << At(r, 34);
    }
  }
}

}  // namespace
}  // namespace veln
