/*
 * Checks how the configuration's bytes turn into a data directory, and when the file is written.
 * The table of byte strings goes to DataDirectoryFromConfig with no file involved. The other tests
 * work on the VELN_T.INI of a TestProgram, through a run given the key "q" or by calling
 * ReadOrMakeConfig and WriteConfig directly, and then compare the file byte for byte.
 */
#include "store/config.h"

#include <gtest/gtest.h>

#include "support/forwarding_files.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::InDirectory;
using test::TestProgram;

TEST(Config, DataDirectoryFromTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string data;
  } cases[] = {
      {"the default file", "[Veln_T]\r\nDATA=.\\\r\n\r\n", ".\\"},
      {"no DATA= line", "[Veln_T]\r\n", ".\\"},
      {"the last DATA= wins", "DATA=A:\\\r\nDATA=B:\\\r\n", "B:\\"},
      {"lower case is ignored", "data=A:\\\r\n", ".\\"},
      {"blanks before it are ignored", " DATA=A:\\\r\n", ".\\"},
      {"trailing blanks stay", "DATA=B:\\ADR\\  \r\n", "B:\\ADR\\  "},
      {"DATA= alone is empty", "DATA=\r\n", ""},
      {"no section needed, no CR LF needed", "DATA=C:\\X\\", "C:\\X\\"},
      {"an end-of-text mark ends it",
       "DATA=A:\\\r\n\x1A"
       "DATA=B:\\\r\n",
       "A:\\"},
      // Only what counts is read: the first 64 KiB, 1024 bytes of a line.
      {"a value too long is cut, and still names a directory",
       "DATA=D:\\" + std::string(5000, 'x') + "\\\r\n", "D:\\" + std::string(1016, 'x') + "\\"},
      {"a DATA= line past the first 64 KiB does not count",
       "DATA=A:\\\r\n" + std::string(70000, ';') + "\r\nDATA=B:\\\r\n", "A:\\"},
  };
  // The line limit counts "DATA=" too: its 5 bytes and the 3 of "D:\" leave 1024 - 8 = 1016 for
  // the x's, and the closing "\" is added after the cut. In the last case the second DATA= starts
  // after byte 70000, past the 65536 that are read, so the first one stands.
  for (const auto& c : cases) EXPECT_EQ(DataDirectoryFromConfig(c.bytes), c.data) << c.what;
}

TEST(Config, FirstStartCreatesTheDefaultFile) {
  TestProgram p;
  std::filesystem::remove(p.program.path() / "VELN_T.INI");
  p.Keys({"q"});
  // The default data directory ".\" is the current directory of the tests:
  // point it at the scratch directory first.
  int code = 0;
  {
    InDirectory in_data(p.data.path());
    code = p.Run();
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(p.ReadConfigFile(), "[Veln_T]\r\nDATA=.\\\r\n\r\n");
  // 8 + 2 bytes for the section, 7 + 2 for the DATA= line and 2 for the empty line.
  EXPECT_EQ(p.ReadConfigFile().size(), 21u);
  EXPECT_EQ(p.state.DataDirectory, ".\\");
  EXPECT_TRUE(p.DataExists("ADRS_J2.DAT"));
}

TEST(Config, AnExistingFileIsNotRewrittenAtStart) {
  TestProgram p;
  // The extra line and the missing empty line differ from what WriteConfig produces, so a rewrite
  // would show.
  p.WriteConfigFile("[Veln_T]\r\nDATA=D:\\\r\n; a comment\r\n");
  p.Keys({"q"}).Run();
  EXPECT_EQ(p.ReadConfigFile(), "[Veln_T]\r\nDATA=D:\\\r\n; a comment\r\n");
}

// Only the configuration's first write asks the host to make the directory
// it chose for the file (~/.config/veln); a rewrite by P never does.
TEST(Config, OnlyTheFirstWriteAsksForTheDirectory) {
  struct Writes : test::ForwardingFiles {
    using ForwardingFiles::ForwardingFiles;
    using ForwardingFiles::Replace;
    // Notes the option of a write, then passes it on, so that the file really appears and the
    // second ReadOrMakeConfig finds it.
    void Replace(std::string_view p, std::string_view bytes, const ReplaceOptions& o) override {
      first_configuration.push_back(o.first_configuration);
      ForwardingFiles::Replace(p, bytes, o);
    }
    std::vector<bool> first_configuration;
  };
  TestProgram p;
  std::filesystem::remove(p.program.path() / "VELN_T.INI");
  Writes files(p.hm.files);
  EXPECT_EQ(ReadOrMakeConfig(files, "P:\\VELN_T.INI"), ".\\");
  EXPECT_EQ(ReadOrMakeConfig(files, "P:\\VELN_T.INI"), ".\\") << "read, not written again";
  WriteConfig(files, "P:\\VELN_T.INI", "D:\\");
  EXPECT_EQ(files.first_configuration, (std::vector<bool>{true, false}));
  EXPECT_EQ(p.ReadConfigFile(), "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
}

TEST(Config, WriteConfigAlwaysWritesThreeLines) {
  TestProgram p;
  p.WriteConfigFile("junk\r\nDATA=A:\\\r\nmore\r\n");
  p.state.ConfigPath = "P:\\VELN_T.INI";
  p.state.DataDirectory = "B:\\ADR\\";
  WriteConfig(p.state.files(), p.state.ConfigPath, p.state.DataDirectory);
  EXPECT_EQ(p.ReadConfigFile(), "[Veln_T]\r\nDATA=B:\\ADR\\\r\n\r\n");
}

}  // namespace
}  // namespace veln
