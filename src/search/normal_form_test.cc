#include "search/normal_form.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;

class NormalFormTest : public ::testing::Test {
 protected:
  void SetUp() override { pairs.Fill(); }
  std::string Nf(std::string_view utf8) { return NormalForm(pairs, Sj(utf8)); }
  SearchPairs pairs;
};

TEST_F(NormalFormTest, PairTableHasSixtyOnePairsAndTheTerminator) {
  auto e = pairs.Entries();
  ASSERT_EQ(e.size(), 62u);
  EXPECT_EQ(e[0].from, Sj("が"));
  EXPECT_EQ(e[0].to, Sj("か゛"));
  EXPECT_EQ(e[20].from, Sj("ぱ"));
  EXPECT_EQ(e[20].to, Sj("は゜"));
  EXPECT_EQ(e[50].from, Sj("ヴ"));
  EXPECT_EQ(e[50].to, Sj("ウ゛"));
  EXPECT_EQ(e[60].from, Sj("十"));
  EXPECT_EQ(e[60].to, Sj("１０"));
  EXPECT_EQ(e[61].from, "FF");
  EXPECT_EQ(e[61].to, "");
  // Every pair replaces one character and is the first for it.
  for (std::size_t i = 0; i + 1 < e.size(); ++i) {
    EXPECT_EQ(e[i].from.size(), 2u) << i;
    EXPECT_EQ(pairs.Find(e[i].from), &e[i]) << i;
  }
  // The terminator replaces nothing, not even the text "FF" as two letters.
  EXPECT_EQ(ReplaceSearchPairs(pairs, "FF"), "FF");
  EXPECT_EQ(pairs.Find("F"), nullptr);

  // Filling again starts afresh.
  pairs.Fill();
  EXPECT_EQ(pairs.Entries().size(), 62u);
}

TEST_F(NormalFormTest, AnUnfilledTableReplacesNothing) {
  SearchPairs empty;
  EXPECT_EQ(ReplaceSearchPairs(empty, Sj("がぱ十")), Sj("がぱ十"));
}

TEST_F(NormalFormTest, PairReplacementGoesByWholeCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"がっこう", "か゛っこう"}, {"パンダ", "ハ゜ンタ゛"}, {"ヴィ", "ウ゛ィ"},
      {"二十三", "２１０３"},     {"abc", "abc"},           {"漢字", "漢字"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceSearchPairs(pairs, Sj(c.in)), Sj(c.out)) << c.in;
  // A trail byte that looks like a letter, or a lone lead byte at the end, is left alone.
  EXPECT_EQ(ReplaceSearchPairs(pairs,
                               "\x95\x5C"
                               "\x82"),
            "\x95\x5C"
            "\x82");
}

// The counterparts a reader of the folding would check first: the kana the
// half-width set lacks, the symbols at the edges of the list, and the
// symbols that are not folded.
TEST(HalfWidthFolding, ListedCounterparts) {
  struct Case {
    const char* full;
    const char* half;  // empty: stays as it is
  } cases[] = {
      {"ぁ", "ｧ"}, {"ァ", "ｧ"}, {"っ", "ｯ"}, {"ッ", "ｯ"}, {"ゃ", "ｬ"}, {"ョ", "ｮ"}, {"ゎ", "ﾜ"},
      {"ヮ", "ﾜ"}, {"ゐ", "ｲ"}, {"ヰ", "ｲ"}, {"ゑ", "ｴ"}, {"ヱ", "ｴ"}, {"ヵ", "ｶ"}, {"ヶ", "ｹ"},
      {"ガ", "ｶ"}, {"ぽ", "ﾎ"}, {"ヴ", "ｳ"}, {"ん", "ﾝ"}, {"ン", "ﾝ"}, {"を", "ｦ"}, {"ム", "ﾑ"},
      {"ミ", "ﾐ"}, {"０", "0"}, {"９", "9"}, {"Ａ", "A"}, {"Ｚ", "Z"}, {"ａ", "a"}, {"ｚ", "z"},
      {"　", " "}, {"゛", "ﾞ"}, {"゜", "ﾟ"}, {"ー", "ｰ"}, {"「", "｢"}, {"」", "｣"}, {"、", "､"},
      {"。", "｡"}, {"・", "･"}, {"’", "'"},  {"”", "\""}, {"＠", "@"}, {"＼", ""},  {"～", ""},
      {"‘", ""},   {"“", ""},   {"ゝ", ""},  {"十", ""},  {"三", ""},  {"Α", ""},   {"①", ""},
  };
  for (const auto& c : cases) {
    std::string full = Sj(c.full);
    std::string want = *c.half ? Sj(c.half) : full;
    EXPECT_EQ(FoldHalfWidth(full), want) << c.full;
  }
  // By code, where the source text would be ambiguous.
  EXPECT_EQ(FoldHalfWidth("\x81\x8F"), "\x5C");      // full-width yen
  EXPECT_EQ(FoldHalfWidth("\x81\x50"), "\x7E");      // full-width macron
  EXPECT_EQ(FoldHalfWidth("\x81\x5F"), "\x81\x5F");  // full-width backslash
  EXPECT_EQ(FoldHalfWidth("\x81\x60"), "\x81\x60");  // wave dash
  EXPECT_EQ(FoldHalfWidth("\x83\x7F"), "\x83\x7F");  // the gap in the katakana row
  EXPECT_EQ(FoldHalfWidth("\x83\x97"), "\x83\x97");  // past ヶ
  EXPECT_EQ(FoldHalfWidth("\x82\xF2"), "\x82\xF2");  // past ん
  EXPECT_EQ(FoldHalfWidth("\x82\x9E"), "\x82\x9E");  // before ぁ
  EXPECT_EQ(FoldHalfWidth("ab\xB1"), "ab\xB1");      // single bytes stay
}

TEST(HalfWidthFolding, FoldsExactlyFortyOneSymbolsOfTheFirstRow) {
  int folded = 0;
  for (int trail = 0x40; trail <= 0xFC; ++trail) {
    std::string ch{'\x81', static_cast<char>(trail)};
    if (HalfWidthOf(ch) != 0) ++folded;
  }
  EXPECT_EQ(folded, 41);
}

TEST_F(NormalFormTest, UpperCasesOnlySingleByteLetters) {
  EXPECT_EQ(Nf("abcｚ"), "ABCZ");
  // ッ (0x8362) has the trail byte 'b'; it folds to ｯ, not to a letter.
  EXPECT_EQ(NormalForm(pairs, "\x83\x62"), "\xAF");
  // A kanji whose trail byte is 'a' (0x8A61) stays as it is.
  EXPECT_EQ(NormalForm(pairs, "\x8A\x61"), "\x8A\x61");
}

TEST_F(NormalFormTest, WorkedExamples) {
  EXPECT_EQ(Nf("がっこう"), Sj("ｶﾞｯｺｳ"));
  EXPECT_EQ(Nf("ガッコウ"), Sj("ｶﾞｯｺｳ"));
  EXPECT_EQ(Nf("ｶﾞｯｺｳ"), Sj("ｶﾞｯｺｳ"));
  EXPECT_EQ(Nf("三丁目"), Sj("3丁目"));
  EXPECT_EQ(Nf("3丁目"), Sj("3丁目"));
  EXPECT_EQ(Nf("十"), "10");
  EXPECT_EQ(Nf("ぱぴぷ"), Sj("ﾊﾟﾋﾟﾌﾟ"));
  EXPECT_EQ(Nf(""), "");
}

// (search string, field) → match, both brought to the normal form.
TEST_F(NormalFormTest, MatchTable) {
  struct Case {
    const char* wanted;
    std::string field;  // Shift-JIS
    bool match;
  } cases[] = {
      {"がっこう", Sj("ガッコウ"), true},
      {"がっこう", Sj("ｶﾞｯｺｳ"), true},
      {"がっこう", Sj("か゛っこう"), true},
      {"がっこう", Sj("かっこう"), false},
      {"がっこう", Sj("私立ガッコウ前"), true},
      {"abc", Sj("ABC"), true},
      {"abc", Sj("ＡＢＣ"), true},
      {"abc", Sj("ａｂｃ"), true},
      {"abc", Sj("ABD"), false},
      {"3", Sj("三"), true},
      {"3", Sj("３"), true},
      {"3", Sj("参"), false},
      {"10", Sj("十"), true},
      {"十", Sj("10"), true},
      {"十", Sj("１０"), true},
      {"二十", Sj("210"), true},
      {"二十", Sj("20"), false},
      {"二十", Sj("二十"), true},
      {"ば", Sj("ハ゛"), true},
      {"は", Sj("ば"), true},  // ば is は and the mark
      {"ば", Sj("は"), false},
      {"ﾞ", Sj("が"), true},  // so is the mark alone
      {"ゐ", Sj("イ"), true},
      {"東京", Sj("東京都"), true},
      {"東京", Sj("京東"), false},
      // A match never starts on a trail byte: 表 is 0x95 0x5C, 院 is 0x89 0x40.
      {"\\", Sj("表"), false},
      {"\\", Sj("表") + "\\", true},
      {"@", Sj("院"), false},
      {"@", Sj("院＠"), true},
      {"\\", "", false},
      {" ", Sj("　"), true},
      {" ", "", false},  // an empty field never matches
  };
  for (const auto& c : cases) {
    std::string key = NormalForm(pairs, Sj(c.wanted));
    EXPECT_EQ(NormalFormContains(NormalForm(pairs, c.field), key), c.match)
        << c.wanted << " in " << sjis::ToUtf8(c.field);
  }
}

TEST(NormalFormContains, StartsOnlyAtCharacterBoundaries) {
  // A trail byte equal to the key's first byte must not hide a later match.
  EXPECT_TRUE(NormalFormContains("\x95\x5C\x5C", "\x5C"));
  EXPECT_FALSE(NormalFormContains("\x95\x5C\x41", "\x5C\x41"));
  EXPECT_TRUE(NormalFormContains("A\x95\x5C", "\x95\x5C"));
  EXPECT_FALSE(NormalFormContains("\x88\x95\x5C", "\x95\x5C"));  // 0x8895 then 0x5C
  EXPECT_FALSE(NormalFormContains("abc", ""));
  EXPECT_FALSE(NormalFormContains("ab", "abc"));
}

}  // namespace
}  // namespace veln
