/*
 * Checks glyph parsing, the search in sorted text and the order of files. Text made in memory
 * covers the search; real files in a scratch directory cover UnifontFiles and the mapped path
 * through AddFile.
 */
#include "platform/window/unifont.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_program.h"

namespace veln::window {
namespace {

TEST(GlyphBitsTest, WidthsAndBadLines) {
  auto narrow = ParseGlyphBits("0000000018242442427E424242420000");
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->width, 8);
  EXPECT_EQ(narrow->rows[4], 0x1800);  // leftmost dot in bit 15
  // Row 4 is 0x1800, bits 12 and 11. Dot 3 reads bit 15 - 3 = 12, which is set; dot 2 reads bit
  // 13, which is clear.
  EXPECT_TRUE(narrow->Dot(3, 4));
  EXPECT_FALSE(narrow->Dot(2, 4));
  // The trailing carriage return is dropped before the digits are counted.
  auto wide = ParseGlyphBits("00000100010001601F800200022003F806240A421282210222041C0800300000\r");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 16);
  EXPECT_EQ(wide->rows[1], 0x0100);
  // Empty, too short, one digit short of 32, and 32 characters with an X among them.
  for (const char* bad :
       {"", "0000", "0000000018242442427E42424242000", "000000001824244242XE424242420000"})
    EXPECT_FALSE(ParseGlyphBits(bad)) << bad;
}

TEST(UnifontTest, FindsEveryLineOfASortedFile) {
  Unifont font;
  std::string text;
  std::vector<char32_t> codes = {0x20, 0x41, 0x42, 0x3042, 0x4E00, 0xFF61, 0x1F600};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%04X:", static_cast<unsigned>(codes[i]));
    std::string bits(32, '0');
    // The first digit marks the line, so a hit on a neighbouring line would show: the first glyph
    // starts "10", giving a row of 0x1000 and 1 after the shift.
    bits[0] = "0123456789ABCDEF"[i + 1];
    text += head + bits + "\n";
  }
  font.AddText(text);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const Glyph* g = font.Find(codes[i]);
    ASSERT_NE(g, nullptr) << static_cast<unsigned>(codes[i]);
    EXPECT_EQ(g->rows[0] >> 12, i + 1);
  }
  // Before the first line, in gaps between lines, and after the last.
  for (char32_t missing : {0x0u, 0x21u, 0x3041u, 0xFFFFu, 0x2A6B2u})
    EXPECT_EQ(font.Find(missing), nullptr);
}

TEST(UnifontTest, FirstFileWithTheGlyphWins) {
  test::ScratchDir dir;
  test::Spit(dir.path() / "unifont_jp.hex", "3042:" + std::string(64, 'F') + "\n");
  // U+3042 is in both files with opposite bits, so the row read below tells which file answered;
  // U+0041 is here alone and proves the search goes on.
  test::Spit(dir.path() / "unifont.hex",
             "0041:" + std::string(32, '1') + "\n3042:" + std::string(64, '0') + "\n");
  std::vector<std::string> files = UnifontFiles(dir.path().c_str());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(std::filesystem::path(files[0]).filename(), "unifont_jp.hex");
  Unifont font;
  for (const auto& f : files) ASSERT_TRUE(font.AddFile(f));
  ASSERT_NE(font.Find(0x3042), nullptr);
  EXPECT_EQ(font.Find(0x3042)->rows[0], 0xFFFF);  // the Japanese shape
  ASSERT_NE(font.Find(0x41), nullptr);            // only in the second
  // A list names files in order; what does not exist is left out.
  std::string list = (dir.path() / "unifont.hex").string() + ":/nonexistent.hex";
  EXPECT_EQ(UnifontFiles(list.c_str()),
            std::vector<std::string>{(dir.path() / "unifont.hex").string()});
  EXPECT_TRUE(UnifontFiles("/nonexistent").empty());
}

}  // namespace
}  // namespace veln::window
