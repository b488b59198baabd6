// Bad bytes on disk: index files, encrypted files and the configuration
// file that no program of ours wrote. Each loads, or fails with a message
// naming the file; nothing crashes, and what loads is kept by the next save.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "crypt/stop_run.h"
#include "screen/key_reader.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

std::string Garbage(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

std::string Lines(std::string_view line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += line;
    out += "\r\n";
  }
  return out;
}

struct BadIndexFile {
  const char* name;
  std::string bytes;
};

std::vector<BadIndexFile> BadIndexFiles() {
  const std::size_t kHundredMegabytes = 100u << 20;
  return {
      {"binary garbage", Garbage(64 << 10, 1)},
      {"binary garbage with line ends", Garbage(64 << 10, 2) + Lines("", 400)},
      {"a lead byte at every line end", Lines("abc\x81", 384)},
      {"a lead byte before the last CR LF", Lines("x", 383) + "\x9F\r\n"},
      {"a lead byte as the file's last byte", Lines("x", 383) + "\xE0"},
      {"lone trail bytes", Lines("\x40\x7F\xA1\xFD\xFE\xFF", 384)},
      {"a 100 MB line", std::string(kHundredMegabytes, 'A') + "\r\n" + Lines("short", 383)},
      {"a 100 MB line of double-byte characters",
       [] {
         std::string s;
         s.reserve(100u << 20);
         while (s.size() < (100u << 20)) s += Sj("表");
         return s;
       }()},
      {"no line ends at all", std::string(1 << 20, 'x')},
      {"NULs only", std::string(1 << 20, '\0')},
      {"CRs only", std::string(10000, '\r')},
      {"LFs only", std::string(10000, '\n')},
      {"LF CR pairs",
       [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "\n\r";
         return s;
       }()},
      {"empty", ""},
      {"an end-of-text byte first", "\x1A" + Lines("lost", 384)},
  };
}

// Both views, the field editor, the CSV export and Q: what was loaded is
// drawn, edited, exported and saved without harm. (One card is changed
// before Q, as a typed edit would: a table unchanged since it was loaded
// is not written.)
TEST(BadInput, IndexFilesLoadAndSaveWhatTheyHold) {
  for (const auto& bad : BadIndexFiles()) {
    SCOPED_TRACE(bad.name);
    TestProgram p;
    p.WriteData("ADRS_J2.DAT", bad.bytes);
    p.Keys({"l", keys::kDown, keys::kEsc, "t", "2", "x", keys::kReturn, keys::kReturn, keys::kEsc,
            keys::kEsc, "f", keys::kReturn, "q", "q"});
    auto loaded = ParseIndexFile(bad.bytes);
    loaded[63][kFreeLine] = "edited";
    p.hm.keyboard.before_key = [&] {
      if (p.hm.keyboard.Pending() == 2) p.state.CardTable[63][kFreeLine] = "edited";
    };
    int code = p.Run();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(IsEmptyCard(p.state.CardTable[kCardCount]));
    std::string saved = p.ReadData("ADRS_J2.DAT");
    // Sound: 384 CR LF lines that read back to exactly the cards loaded.
    EXPECT_EQ(FormatIndexFile(TableOf(saved)), saved);
    EXPECT_TRUE(ParseIndexFile(saved) == loaded) << "the save lost part of what was loaded";
  }
}

TEST(BadInput, TruncatedEncryptedFilesFailWithAMessageOrDecryptTheirPrefix) {
  const std::string plain = TestProgram::NumberedIndexFile();
  std::string coded;
  {
    TestProgram p;
    p.WriteData("ADRS_J2.DAT", plain);
    p.Type("12ab").Keys({keys::kReturn, "x"});
    ASSERT_EQ(p.Run("/E"), 0);
    coded = p.ReadData("ADRS_J2.COD");
  }
  int refused = 0, decrypted = 0;
  for (std::size_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    TestProgram p;
    const std::string cut = coded.substr(0, length);
    p.WriteData("ADRS_J2.COD", cut);
    p.Type("12ab").Keys({keys::kReturn, "x"});
    int code = p.Run("/D");
    if (code == kRunStopped) {
      ++refused;
      // Refused with a message; the encrypted file is as it was, nothing written.
      const std::string shown = p.Rows(1, 25);
      EXPECT_TRUE(shown.find("暗号化ファイルではありません") != std::string::npos ||
                  shown.find("パスワードが違います") != std::string::npos)
          << shown;
      EXPECT_EQ(p.ReadData("ADRS_J2.COD"), cut);
      EXPECT_FALSE(p.DataExists("ADRS_J2.DAT"));
    } else {
      ++decrypted;
      EXPECT_EQ(code, 0);
      // Whatever body there was comes back as the start of the plain file.
      std::string got = p.ReadData("ADRS_J2.DAT");
      EXPECT_EQ(got, plain.substr(0, got.size()));
      EXPECT_EQ(got.size(), length - 28);
    }
  }
  EXPECT_EQ(refused, 28);  // the 24-byte header and the 4 check bytes
  EXPECT_EQ(decrypted, 13);
}

struct BadConfig {
  const char* name;
  std::string bytes;
  bool card_view;  // the data directory it names still starts the card view
};

TEST(BadInput, ConfigurationFiles) {
  const std::string ten_megabytes(10u << 20, 'x');
  const BadConfig configs[] = {
      {"a 10 MB line first", ten_megabytes + "\r\nDATA=D:\\\r\n\r\n", true},
      {"a 10 MB data directory", "[Veln_T]\r\nDATA=D:\\" + ten_megabytes + "\\\r\n\r\n", false},
      {"a 10 MB line without a line end", "[Veln_T]\r\nDATA=D:\\\r\n" + ten_megabytes, true},
      // No "DATA=" line: the current directory, ".\\".
      {"binary garbage", Garbage(1 << 20, 3), true},
      {"NULs only", std::string(1 << 20, '\0'), true},
  };
  ScratchDir cwd;
  InDirectory in_cwd(cwd.path());
  for (const auto& c : configs) {
    SCOPED_TRACE(c.name);
    TestProgram p;
    fs::remove(cwd.path() / "ADRS_J2.DAT");
    p.WriteConfigFile(c.bytes);
    p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    std::string screens;
    std::size_t handed = 0;
    p.hm.keyboard.before_key = [&] {
      screens += p.Rows(24, 25);
      // A card typed in, so that Q has something to save.
      if (++handed == 2 && !c.card_view) p.state.CardTable[0][kName] = "typed";
    };
    // Keys for a failure message and the quit question, then Q twice.
    p.Keys({"x", "q", "q", "x"});
    int code = p.Run();
    EXPECT_TRUE(code == 0 || code == 1) << code;
    EXPECT_TRUE(p.state.CardViewRunning);
    if (c.card_view) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), TestProgram::NumberedIndexFile());
      if (p.state.DataDirectory == ".\\") {
        EXPECT_TRUE(fs::exists(cwd.path() / "ADRS_J2.DAT"));
      }
    } else {
      // The directory cannot be used: loading and saving failed with
      // messages that name the index file, and nothing of the real data
      // was touched.
      const std::string named = "ADRS_J2.DAT を";
      const auto first = screens.find(named);
      EXPECT_NE(first, std::string::npos) << screens.substr(0, 800);
      EXPECT_NE(screens.find(named, first + 1), std::string::npos)
          << "the failed save does not name the file\n"
          << screens.substr(0, 800);
      EXPECT_EQ(code, 1);
      EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), TestProgram::NumberedIndexFile());
    }
  }
}

}  // namespace
}  // namespace veln::test
