// The card view against the frame template and the cell table as the
// address book's documentation gives them: column ranges and shapes,
// rebuilt here independently of the drawing code.
#include "screen/card_view.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "screen/key_reader.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

// A line's runs must follow each other without gaps and end at column 80; Expand checks both.
struct Run {
  int from, to;      // columns, inclusive
  const char* what;  // one character (repeated to fill) or a text
};

// The seven template lines, as column ranges.
const std::vector<std::vector<Run>> kTemplate = {
    {{1, 2, "┏"},
     {3, 4, "━"},
     {5, 8, " "},
     {9, 18, "━"},
     {19, 20, "┯"},
     {21, 48, "━"},
     {49, 50, "┯"},
     {51, 78, "━"},
     {79, 80, "┓"}},
    {{1, 2, "┃"},
     {3, 18, " "},
     {19, 20, "│"},
     {21, 23, "TEL"},
     {24, 48, " "},
     {49, 50, "│"},
     {51, 53, "FAX"},
     {54, 78, " "},
     {79, 80, "┃"}},
    {{1, 2, "┠"},
     {3, 18, "─"},
     {19, 20, "┼"},
     {21, 48, "─"},
     {49, 50, "┴"},
     {51, 78, "─"},
     {79, 80, "┨"}},
    {{1, 2, "┃"}, {3, 4, "〒"}, {5, 18, " "}, {19, 20, "│"}, {21, 78, " "}, {79, 80, "┃"}},
    {{1, 2, "┠"}, {3, 18, "─"}, {19, 20, "┴"}, {21, 78, "─"}, {79, 80, "┨"}},
    {{1, 2, "┃"}, {3, 78, " "}, {79, 80, "┃"}},
    {{1, 2, "┗"}, {3, 78, "━"}, {79, 80, "┛"}},
};

// The NEC codes of the frame's shapes.
std::string Nec(std::string_view shape) {
  // Literal codes rather than sjis::BoxCodeOf, so that a wrong mapping in the drawing code cannot
  // also slip into the expectation.
  static const std::pair<const char*, unsigned> codes[] = {
      {"─", 0x86A2}, {"━", 0x86A3}, {"│", 0x86A4}, {"┃", 0x86A5}, {"┏", 0x86B1},
      {"┓", 0x86B5}, {"┗", 0x86B9}, {"┛", 0x86BD}, {"┠", 0x86C2}, {"┨", 0x86CA},
      {"┯", 0x86D1}, {"┴", 0x86D6}, {"┼", 0x86DE}};
  for (auto [s, code] : codes)
    if (shape == s)
      return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  // Shapes outside the table, such as blanks, the postal mark and the TEL and FAX labels, go
  // through the ordinary Shift-JIS conversion.
  return Sj(shape);
}

// An 80-byte row of Shift-JIS from runs.
std::string Expand(const std::vector<Run>& runs) {
  // Builds the row from left to right, so the size so far plus one is the column where the next
  // run has to start.
  std::string row;
  for (const auto& run : runs) {
    std::string unit = Nec(run.what);
    int width = run.to - run.from + 1;
    EXPECT_EQ(static_cast<int>(row.size()) + 1, run.from);
    // A single character is repeated to fill its run: the two-byte heavy line over columns 21-48
    // is written 14 times. "TEL" counts as three characters and is written once.
    bool one_character = sjis::CharCount(unit) == 1;
    if (!one_character) {
      row += unit;
    } else {
      for (int i = 0; i < width; i += static_cast<int>(unit.size())) row += unit;
    }
  }
  EXPECT_EQ(row.size(), 80u);
  return row;
}

struct FieldCell {
  int row_offset, column, width;
};
// Typed in again instead of using kFieldCells, so a cell moved by mistake in the header makes the
// screen tests fail.
const FieldCell kCells[6] = {{1, 3, 16}, {1, 27, 16}, {1, 57, 16},
                             {3, 6, 12}, {3, 22, 56}, {5, 3, 76}};

// The expected bytes and colours of the whole card area for a table, TopCard,
// the selected slot and, while editing, the highlighted field.
struct Expected {
  // Indexed by the screen's own numbers, rows up to 25 and columns up to 80, which leaves index 0
  // unused. Expect fills rows 3 to 23 only.
  std::string rows[26];
  Colour colours[26][81];
};

// With edit_field at -1 the selected slot is wholly in reverse video. With a field given, no slot
// is: the selected card turns normal and only the cell of that field gets the highlight colour.
Expected Expect(const CardRows& table, int top, int selected, int edit_field = -1) {
  Expected e;
  for (int slot = 0; slot < 3; ++slot) {
    int base = 3 + 7 * slot;
    bool sel = slot == selected && edit_field < 0;
    Colour c = sel ? Colour{0, 7} : Colour{7, 0};
    for (int line = 0; line < 7; ++line) {
      e.rows[base + line] = Expand(kTemplate[static_cast<std::size_t>(line)]);
      for (int col = 1; col <= 80; ++col) e.colours[base + line][col] = c;
    }
    int card = top + slot;
    // The number is padded to two bytes and replaces columns 6 and 7, which are offsets 5 and 6 of
    // the slot's first row.
    std::string number = (card + 1 < 10 ? " " : "") + std::to_string(card + 1);
    e.rows[base].replace(5, 2, number);
    for (int f = 0; f < 6; ++f) {
      const FieldCell& cell = kCells[f];
      std::string text = table[static_cast<std::size_t>(card)][static_cast<std::size_t>(f)];
      // Cuts or pads by bytes, not characters, so a double-byte character on the edge of a cell is
      // split here just as on the screen.
      text.resize(static_cast<std::size_t>(cell.width), ' ');
      e.rows[base + cell.row_offset].replace(static_cast<std::size_t>(cell.column - 1),
                                             static_cast<std::size_t>(cell.width), text);
      if (slot == selected && f == edit_field)
        for (int col = cell.column; col < cell.column + cell.width; ++col)
          e.colours[base + cell.row_offset][col] = Colour{0, 15};
    }
  }
  return e;
}

// A wrong row text lets the comparison go on, but the first wrong colour ends it, which avoids up
// to 80 messages a row.
void ExpectScreen(const TestProgram& p, const Expected& e) {
  for (int row = 3; row <= 23; ++row) {
    EXPECT_EQ(p.hm.screen.RowBytes(row), e.rows[row]) << "row " << row << ": " << p.Row(row);
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(p.ColourAt(row, col), e.colours[row][col]) << "row " << row << " column " << col;
  }
}

// Nearly every text carries its card's index, so a card drawn in the wrong slot shows up. The long
// values sit in cards 1 and 2, which are visible on the start screen.
CardRows Fixture() {
  CardRows t;
  for (int i = 0; i < 64; ++i) {
    auto& c = t[static_cast<std::size_t>(i)];
    c[0] = Sj("名前") + std::to_string(i);
    c[1] = "03-" + std::to_string(i);
    c[2] = "FAX" + std::to_string(i);
    c[3] = "100-00" + std::to_string(i % 10);
    c[4] = Sj("東京都架空区") + std::to_string(i);
    c[5] = "free " + std::to_string(i);
  }
  // Longer than the cells, with a double-byte character across the 16th byte.
  t[1][0] = "123456789012345" + Sj("漢字");
  // Exactly the width of the free line's cell, so nothing may be cut; the 57 bytes of the address
  // are one more than its cell holds.
  t[2][5] = std::string(76, 'F');
  t[2][4] = std::string(57, 'A');
  return t;
}

// One CRLF-ended line per field, six to a card, in table order.
std::string FixtureFile(const CardRows& t) {
  std::string out;
  for (int i = 0; i < 64; ++i)
    for (const auto& f : t[static_cast<std::size_t>(i)]) out += f + "\r\n";
  return out;
}

TEST(CardViewScreen, StartScreen) {
  TestProgram p;
  CardRows t = Fixture();
  p.WriteData("ADRS_J2.DAT", FixtureFile(t));
  p.Run();
  ExpectScreen(p, Expect(t, 0, 0));
  EXPECT_EQ(p.Row(2), std::string(30, ' ') + "    ［ 常用 ］    " + std::string(32, ' '));
  // The cut leaves the lead byte of 漢 in column 18; the border stays whole.
  EXPECT_EQ(p.hm.screen.At(11, 18).byte, '\x8A');
  // Offsets 18 and 19 are columns 19 and 20, the light vertical line right after the cut name.
  EXPECT_EQ(p.hm.screen.RowBytes(11).substr(18, 2), "\x86\xA4");
  EXPECT_EQ(p.hm.screen.RowBytes(22).substr(2, 78), std::string(76, 'F') + "\x86\xA5");
  // From column 22: 56 of the 57 letters, the blank in column 78 that belongs to no cell, then the
  // border.
  EXPECT_EQ(p.hm.screen.RowBytes(20).substr(21, 59), std::string(56, 'A') + " \x86\xA5");
}

TEST(CardViewScreen, SelectedCardInEachSlot) {
  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    TestProgram p;
    CardRows t = Fixture();
    p.WriteData("ADRS_J2.DAT", FixtureFile(t));
    // On the start screen, up to two presses move the selection within the three slots, so TopCard
    // is still 0 in the expectation.
    for (int i = 0; i < slot; ++i) p.Keys({keys::kDown});
    p.Run();
    ExpectScreen(p, Expect(t, 0, slot));
    // Rows 24 and 25 are the guide's, not the card's.
    EXPECT_EQ(p.ColourAt(24, 3), (Colour{6, 0}));
  }
}

TEST(CardViewScreen, FieldEditingHighlightsTheField) {
  for (int field = 0; field < 6; ++field) {
    SCOPED_TRACE(field);
    TestProgram p;
    CardRows t = Fixture();
    p.WriteData("ADRS_J2.DAT", FixtureFile(t));
    // Down selects slot 1 and RETURN starts field selection there; the presses added below then
    // move the highlight to the field under test.
    p.Keys({keys::kDown, keys::kReturn});
    for (int i = 0; i < field; ++i) p.Keys({keys::kDown});
    p.Run();
    ExpectScreen(p, Expect(t, 0, 1, field));
    EXPECT_EQ(p.Row(24).rfind("  [→][←]", 0), 0u);
  }
}

TEST(CardViewScreen, LastCardsAndTheCap) {
  TestProgram p;
  CardRows t = Fixture();
  p.WriteData("ADRS_J2.DAT", FixtureFile(t));
  p.Run();
  // Set by hand after the run, so that DrawCards itself has to bring the value back to 61; slots 0
  // and 2 then carry numbers 62 and 64.
  p.state.TopCard = 63;
  DrawCards(p.state);
  EXPECT_EQ(p.state.TopCard, 61);
  EXPECT_EQ(p.hm.screen.RowBytes(3).substr(5, 2), "62");
  EXPECT_EQ(p.hm.screen.RowBytes(17).substr(5, 2), "64");
  // Columns 5 to 8: the number keeps a blank on either side within the gap of the frame's top
  // line.
  EXPECT_EQ(p.hm.screen.RowBytes(3).substr(4, 4), " 62 ");
}

}  // namespace
}  // namespace veln
