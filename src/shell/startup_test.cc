#include "shell/startup.h"

#include <gtest/gtest.h>

#include "screen/key_reader.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

TEST(CommandLine, ReadAsTheSwitchesAreCompared) {
  struct Case {
    std::string tail, line;
  } cases[] = {
      {"/E", "/E"},
      {"/e", "/E"},
      {"   /d", "/D"},
      {"/E ", "/E "},
      {"/E /D", "/E /D"},
      {"/e\r/d", "/E"},
      {std::string("/d\0x", 4), "/D"},
      {"", ""},
      // The trail byte of a double-byte character is never upper-cased: ａ is 0x82 0x81, ｚ 0x82
      // 0x9A; 0x83 0x61 (ヂ's neighbour) has trail byte 'a'.
      {"\x83\x61"
       "b",
       "\x83\x61"
       "B"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCommandLine(c.tail), c.line) << c.tail;
}

TEST(ProgramDirectory, EndsWithTheLastSeparator) {
  struct Case {
    std::string path, dir;
  } cases[] = {
      {"A:\\TOOLS\\ADDR.EXE", "A:\\TOOLS\\"},
      {"A:\\ADDR.EXE", "A:\\"},
      {"ADDR.EXE", ""},
      {"\\usr\\bin\\veln", "\\usr\\bin\\"},
      // 表 ends in 0x5C, which is part of the character and not a separator.
      {"A:\\\x95\x5C\\X.EXE", "A:\\\x95\x5C\\"},
      {"A:\\\x95\x5C"
       "X.EXE",
       "A:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramDirectoryOf(c.path), c.dir) << c.path;
}

TEST(Startup, TitleBarAndConfigPath) {
  TestProgram p;
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(p.state.ProgramDirectory, "P:\\");
  EXPECT_EQ(p.state.ConfigPath, "P:\\VELN_T.INI");
  EXPECT_EQ(p.Row(1), "  Ｖeln Ver1.02" + std::string(65, ' '));
  EXPECT_EQ(p.ColourAt(1, 3), (Colour{15, 0}));
  // The band behind row 1 on the graphics plane, and nothing below it.
  EXPECT_EQ(p.Pixel(0, 0), 3);
  EXPECT_EQ(p.Pixel(639, 15), 3);
  EXPECT_EQ(p.Pixel(320, 16), 0);
}

class Refusal : public ::testing::TestWithParam<const char*> {};

TEST_P(Refusal, EncryptedFilesBlockTheStart) {
  TestProgram p;
  p.WriteData(GetParam(), "Veln Address Data File\r\n");
  p.WriteData("ADRS_A2.DAT", "kept\r\n");
  p.Keys({keys::kF1});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(p.Row(3), std::string(10, ' ') +
                          "住所録ﾃﾞｰﾀが暗号化されています。解読してから起動して下さい。" +
                          std::string(10, ' '));
  EXPECT_EQ(p.ColourAt(3, 11), (Colour{0, 4}));
  EXPECT_EQ(p.Row(6).rfind("  何かｷｰを押して下さい。 ", 0), 0u);
  EXPECT_EQ(p.ColourAt(6, 3), (Colour{7, 0}));
  EXPECT_EQ(p.hm.keyboard.Pending(), 0u);  // the one key was the wait
  // Nothing on disk changed: no index file was created or written.
  EXPECT_FALSE(p.DataExists("ADRS_J2.DAT"));
  EXPECT_EQ(p.ReadData("ADRS_A2.DAT"), "kept\r\n");
}

INSTANTIATE_TEST_SUITE_P(AnyCase, Refusal,
                         ::testing::Values("ADRS_J2.COD", "adrs_y2.cod", "OTHER.Cod"));

TEST(Startup, SwitchesRouteToTheRunsAndAnythingElseToTheAddressBook) {
  struct Case {
    std::string tail;
    bool address_book;
  } cases[] = {{"/E", false}, {"/e", false}, {"  /D", false},
               {"/E ", true}, {"/X", true},  {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    TestProgram p;
    p.Run(c.tail);  // the script is empty: the program stops at its first wait
    EXPECT_EQ(p.state.CardViewRunning, c.address_book);
  }
}

TEST(Startup, AnEncryptedFileDoesNotBlockTheDecryptionRun) {
  TestProgram p;
  p.WriteData("ADRS_J2.COD", "x");
  p.Run("/D");
  EXPECT_FALSE(p.state.CardViewRunning);
  EXPECT_NE(p.Row(3).find("解読します"), std::string::npos);
}

TEST(Startup, AConfigurationFileThatCannotBeReadStopsWithItsName) {
  TestProgram p;
  std::filesystem::remove(p.program.path() / "VELN_T.INI");
  std::filesystem::create_directory(p.program.path() / "VELN_T.INI");
  try {
    p.Run();
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(e.dos_path, "P:\\VELN_T.INI");
  }
}

}  // namespace
}  // namespace veln
