#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include "platform/graphics_plane.h"

namespace veln {
namespace {

TEST(TextScreen, WritingWrapsPastColumn80) {
  TextScreen s;
  s.SetColour(6, 0);
  s.Locate(3, 79);
  s.Write("abc");
  EXPECT_EQ(s.At(3, 79).byte, 'a');
  EXPECT_EQ(s.At(3, 80).byte, 'b');
  EXPECT_EQ(s.At(4, 1).byte, 'c');
  EXPECT_EQ((Colour{6, 0}), s.At(4, 1).colour);
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 2);
}

// A text written at once leaves the screen and the cursor as its bytes
// written one by one do, wherever it starts and ends (the row's last
// column, the screen's last cell) and whatever comes next.
TEST(TextScreen, ATextAtOnceIsItsBytesOneByOne) {
  for (int row : {1, 24, 25})
    for (int column : {1, 40, 79, 80})
      for (std::size_t length : {1, 2, 40, 41, 80, 81, 200}) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 26);
        TextScreen whole, bytes;
        for (TextScreen* s : {&whole, &bytes}) {
          s->Locate(1, 1);
          s->Write("top");
          s->Locate(row, column);
        }
        whole.Write(text);
        for (char c : text) bytes.Write(std::string(1, c));
        for (TextScreen* s : {&whole, &bytes}) s->Write("!");
        const std::string where = std::to_string(row) + "," + std::to_string(column) + " " +
                                  std::to_string(length);
        for (int r = 1; r <= kRows; ++r) ASSERT_EQ(whole.RowBytes(r), bytes.RowBytes(r)) << where;
        EXPECT_EQ(whole.CursorRow(), bytes.CursorRow()) << where;
        EXPECT_EQ(whole.CursorColumn(), bytes.CursorColumn()) << where;
      }
}

TEST(TextScreen, LastCellDoesNotScrollButTheNextCharacterDoes) {
  TextScreen s;
  s.Locate(1, 1);
  s.Write("top");
  s.Locate(25, 1);
  s.Write(std::string(80, 'z'));
  EXPECT_EQ(s.RowBytes(1).substr(0, 3), "top");
  EXPECT_EQ(s.RowBytes(25), std::string(80, 'z'));
  s.Write("!");
  EXPECT_EQ(s.RowBytes(24), std::string(80, 'z'));
  EXPECT_EQ(s.At(25, 1).byte, '!');
}

TEST(TextScreen, LineBreakOnTheLastRowScrolls) {
  TextScreen s;
  s.Locate(2, 1);
  s.Write("second");
  s.Locate(25, 5);
  s.Write("last");
  s.NewLine();
  EXPECT_EQ(s.RowBytes(1).substr(0, 6), "second");
  EXPECT_EQ(s.RowBytes(24).substr(4, 4), "last");
  EXPECT_EQ(s.RowBytes(25), std::string(80, ' '));
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(TextScreen, LineBreakAfterTheLastCellScrollsOnce) {
  TextScreen s;
  s.Locate(25, 1);
  s.Write(std::string(80, 'z'));
  s.NewLine();
  EXPECT_EQ(s.RowBytes(24), std::string(80, 'z'));
  EXPECT_EQ(s.RowBytes(25), std::string(80, ' '));
}

// The label " ［" written at columns 1-3, then a text from column 3: the
// lead byte left in column 2 has lost its partner.
TEST(TextScreen, KnowsWhichCellsHoldTheTwoHalvesOfOneCharacter) {
  TextScreen s;
  s.Locate(24, 1);
  s.Write(" \x81\x6D ");  // " ［ "
  EXPECT_EQ(s.At(24, 1).half, Half::kNone);
  EXPECT_EQ(s.At(24, 2).half, Half::kFirst);
  EXPECT_EQ(s.At(24, 3).half, Half::kSecond);
  EXPECT_TRUE(s.StartsCharacter(24, 2));
  EXPECT_FALSE(s.StartsCharacter(24, 3));

  s.Locate(24, 3);
  s.Write("\x88\xEA");  // 一, whose lead byte could pair with the stale 0x81
  EXPECT_FALSE(s.StartsCharacter(24, 2)) << "its second half was written over";
  EXPECT_TRUE(s.StartsCharacter(24, 3));
  EXPECT_EQ(s.At(24, 2).byte, '\x81');

  s.Locate(24, 10);
  s.Write("\x83\x41");  // ア
  s.Locate(24, 10);
  s.Write("x");
  EXPECT_EQ(s.At(24, 11).half, Half::kSecond);
  EXPECT_FALSE(s.StartsCharacter(24, 11)) << "a second half alone begins nothing";

  // A byte-wise cut: the lead byte at the end of a write is no half.
  s.Locate(5, 1);
  s.Write("ab\x82");
  s.Write("\xA0");
  EXPECT_EQ(s.At(5, 3).half, Half::kNone);
  EXPECT_FALSE(s.StartsCharacter(5, 3)) << "halves are written together";
  // A lead byte followed by a byte that cannot be a trail byte.
  s.Locate(6, 1);
  s.Write("\x82\x20");
  EXPECT_EQ(s.At(6, 1).half, Half::kNone);

  // A character at column 80 is split by the row's end; its halves are
  // marked but begin no character on either row.
  s.Locate(7, 80);
  s.Write("\x82\xA0");
  EXPECT_EQ(s.At(7, 80).half, Half::kFirst);
  EXPECT_EQ(s.At(8, 1).half, Half::kSecond);
  EXPECT_FALSE(s.StartsCharacter(7, 80));

  // Scrolling moves the halves with their bytes; clearing forgets them.
  s.Locate(25, 1);
  s.Write("\x82\xA0");
  s.NewLine();
  EXPECT_TRUE(s.StartsCharacter(24, 1));
  EXPECT_EQ(s.At(25, 1).half, Half::kNone);
  s.Clear();
  EXPECT_FALSE(s.StartsCharacter(24, 1));
}

TEST(GraphicsPlane, PatternedLinesAndClipping) {
  GraphicsPlane g;
  g.Line(0, 10, 15, 10, 7, 0xCCCC);  // two on, two off
  for (int x = 0; x < 16; ++x) EXPECT_EQ(g.At(x, 10), (x % 4) < 2 ? 7 : 0) << x;
  g.FilledBox(630, 395, 700, 500, 3);  // clipped to the plane
  EXPECT_EQ(g.At(639, 399), 3);
  EXPECT_EQ(g.At(629, 399), 0);
  g.Line(5, -10, 5, 3, 2);
  EXPECT_EQ(g.At(5, 0), 2);
  EXPECT_EQ(g.At(5, 3), 2);
  g.Clear();
  EXPECT_EQ(g.At(639, 399), 0);
}

}  // namespace
}  // namespace veln
