// veln-shot as a user runs it: its arguments, its errors, and the picture
// it writes, which is the frame renderer's drawing of the program's screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "platform/sjis.h"
#include "platform/window/frame_renderer.h"
#include "platform/window/key_script.h"
#include "platform/window/png_file.h"
#include "support/test_program.h"

// Starts the veln-shot binary as a child process and checks its exit code, its two output streams
// and the PNG it writes. The fixture lays out a font, a data directory and a path for the picture
// in one scratch directory, and the tests pass these to Shot. Exit code 2 goes with wrong
// arguments, 1 with a file that cannot be used and 0 with success. The expected picture is no
// stored image: the same keys are run in this process and drawn with the same renderer and font.
extern char** environ;

namespace veln {
namespace {

namespace fs = std::filesystem;
using window::Pixels;

struct Result {
  // Stays -1 if the child could not be started or was ended by a signal, so it matches no expected
  // exit code.
  int code = -1;
  std::string out, err;
};

// Runs veln-shot with these arguments and VELN_UNIFONT set to `font`.
Result Shot(std::vector<std::string> args, const std::string& font) {
  test::ScratchDir io;
  std::string out = (io.path() / "out").string(), err = (io.path() / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Goes in before the pointers are taken: argv points into these strings, so the vector must not
  // change afterwards.
  args.insert(args.begin(), VELN_SHOT_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets these variables and nothing else, so the caller's own settings cannot affect
  // the result. TMPDIR is passed on when set.
  std::vector<std::string> env_strings = {"VELN_UNIFONT=" + font, "PATH=/usr/bin:/bin"};
  if (const char* tmp = std::getenv("TMPDIR")) env_strings.push_back(std::string("TMPDIR=") + tmp);
  std::vector<char*> env;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid;
  Result r;
  if (posix_spawn(&pid, VELN_SHOT_BINARY, &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    // The output files are read only after the child has ended, when they are complete.
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = test::Slurp(out);
  r.err = test::Slurp(err);
  return r;
}

class ShotTest : public ::testing::Test {
 protected:
  ShotTest() {
    // The font has just two glyphs in Unifont's .hex form: 32 digits are 16 rows of 8 dots, 64
    // digits are 16 rows of 16.
    font = (dir.path() / "font.hex").string();
    test::Spit(font,
               "0041:0000000018242442427E424242420000\n"
               "3042:00000100010001601F800200022003F806240A421282210222041C0800300000\n");
    book = dir.path() / "book";
    fs::create_directory(book);
    test::Spit(book / "ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
    png = (dir.path() / "shot.png").string();
  }
  test::ScratchDir dir;
  std::string font, png;
  fs::path book;
};

TEST_F(ShotTest, HelpVersionAndUsageErrors) {
  Result help = Shot({"--help"}, font);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: veln-shot"), std::string::npos);
  EXPECT_NE(help.out.find("{DOWN 3}"), std::string::npos);  // the script format
  EXPECT_NE(help.out.find("VELN_UNIFONT"), std::string::npos);
  Result version = Shot({"--version"}, font);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "veln-shot 1.02\n");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "too few"},
      {{"a", "b"}, "too few"},
      {{"a", "b", "c", "d"}, "too many"},
      {{"--keys", "x", "a", "b", "c"}, "too many"},
      {{"--bogus", "a", "b", "c"}, "unknown option --bogus"},
      {{"a", "b", "--keys"}, "--keys needs a value"},
      {{"--keys", "ab{NOPE}", "a", "b"}, "--keys:1:3: no key is named {NOPE}"},
  };
  for (const Case& c : cases) {
    Result r = Shot(c.args, font);
    EXPECT_EQ(r.code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
  }
}

TEST_F(ShotTest, FailuresNameTheFile) {
  std::string script = (dir.path() / "keys.txt").string();
  test::Spit(script, "L{DOWN}\n{F99}");
  std::string missing = (dir.path() / "missing.txt").string();
  struct Case {
    std::vector<std::string> args;
    std::string font;
    std::string says;
  };
  // Each case has its own font because one of them tests a bad font path. The last text stops at
  // the colon, leaving the system's reason open.
  const Case cases[] = {
      {{book.string(), missing, png}, font, missing + ": No such file or directory"},
      {{book.string(), script, png}, font, script + ":2:1: no key is named {F99}"},
      {{"--keys", "", (dir.path() / "nobook").string(), png}, font, "nobook: not a directory"},
      {{"--keys", "", book.string(), png}, "/nonexistent", "no Unifont .hex file in /nonexistent"},
      {{"--keys", "", book.string(), (dir.path() / "no" / "x.png").string()},
       font,
       (dir.path() / "no" / "x.png").string() + ": "},
  };
  for (const Case& c : cases) {
    Result r = Shot(c.args, c.font);
    EXPECT_EQ(r.code, 1) << c.says << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(ShotTest, PictureIsTheRenderersDrawingOfTheScreen) {
  std::string script = (dir.path() / "keys.txt").string();
  // There is no quit key: the picture shows the screen at the point where the script runs out,
  // with the field editor open.
  test::Spit(script, "{DOWN}{RETURN}{DOWN}{RETURN}A");
  Result r = Shot({book.string(), script, png}, font);
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  auto image = window::ReadPng(png, &error);
  ASSERT_TRUE(image) << error;
  // 80 columns of 8 dots by 25 rows of 16. The ASSERTs also keep the pixel loop below inside the
  // image.
  ASSERT_EQ(image->width, 640);
  ASSERT_EQ(image->height, 400);

  // The same run in this process, drawn with the same font.
  test::TestProgram p;
  p.WriteData("ADRS_J2.DAT", test::TestProgram::NumberedIndexFile());
  auto keys = window::ParseKeyScript(test::Slurp(script));
  ASSERT_TRUE(keys);
  for (auto& k : *keys) p.hm.keyboard.Push(k);
  p.Run();
  window::Unifont f;
  ASSERT_TRUE(f.AddFile(font));
  window::FrameRenderer renderer(f);
  Pixels want;
  renderer.Render(p.hm.screen, p.hm.graphics, window::Overlay{}, want);
  // Counted, so that a wrong picture gives one failure and not up to 256000.
  int differ = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) differ += image->At(x, y) != want.At(x, y);
  EXPECT_EQ(differ, 0);
  // The typed "A" is in the picture, at the editor's cursor.
  EXPECT_TRUE(p.hm.screen.CursorVisible());

  // --no-cursor leaves the cursor's cell as the screen has it.
  Result plain = Shot({"--no-cursor", book.string(), script, png}, font);
  ASSERT_EQ(plain.code, 0) << plain.err;
  auto no_cursor = window::ReadPng(png);
  ASSERT_TRUE(no_cursor);
  // Rows and columns count from 1: column 5 of row 2 starts at x = 32, y = 16. The pixel compared
  // is the cell's top left one.
  int x = (p.hm.screen.CursorColumn() - 1) * 8, y = (p.hm.screen.CursorRow() - 1) * 16;
  EXPECT_NE(no_cursor->At(x, y), image->At(x, y));
}

TEST_F(ShotTest, BookIsNeverChanged) {
  std::string before = test::Slurp(book / "ADRS_J2.DAT");
  // Delete the first card (F7 cuts it) and quit, which saves.
  Result r = Shot({"--keys", "{F7}Q", book.string(), png}, font);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(test::Slurp(book / "ADRS_J2.DAT"), before);
  EXPECT_FALSE(fs::exists(book / "VELN_T.INI"));
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(ShotTest, KeysLeftWhenTheProgramEndsAreReported) {
  // Q ends the program, which leaves x, y and z unread. They are reported on the error stream, but
  // the run still counts as a success.
  Result r = Shot({"--keys", "Qxyz", book.string(), png}, font);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("3 keys of the script left"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace veln
