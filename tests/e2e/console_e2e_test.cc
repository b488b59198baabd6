// The console's ways out, end to end: the real program in a pseudo-terminal
// (or tmux) under limits, signals and a terminal that stops reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_harness.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::e2e {
namespace {

using test::CardsOf;
using test::IndexFileOf;
using test::Seq;

const std::string kGuide = "<< ｺﾏﾝﾄﾞ >>";

Options InPty() {
  Options o;
  o.backend = Options::Backend::kPty;
  return o;
}

// A name with control bytes (here from VELN_PROGRAM_DIR) is printed on
// standard error with them escaped, so it cannot drive the terminal.
TEST(ConsoleE2e, ControlBytesInAReportedNameAreEscaped) {
  Options o = InPty();
  o.write_config = false;
  VelnTerminal probe(o);
  const std::filesystem::path dir = probe.ScratchDir() / "p\x1B]2;owned\x07\x1B[2J";
  std::filesystem::create_directories(dir / "VELN_T.INI");  // cannot be written as a file
  o.env = {{"VELN_PROGRAM_DIR", dir.string()}};
  VelnTerminal t(o);
  VELN_REQUIRE_TERMINAL(t);
  t.Start();
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 1);
  const std::string out = t.OutputSince(0);
  const std::string report = out.substr(out.find("veln: ", out.rfind("\x1B[?1049l")));
  EXPECT_EQ(report.find('\x1B'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x07'), std::string::npos) << report;
  EXPECT_NE(report.find("p\\x1B]2;owned\\x07\\x1B[2J\\VELN_T.INI を書き込めません"),
            std::string::npos)
      << report;
}

// H with a $SHELL that names no directory: the name is looked up along
// PATH as a shell does, never taken from the current directory; a shell
// that cannot be run gives a message and /bin/sh.
TEST(ConsoleE2e, TheCommandInterpreterIsLookedUpAlongPath) {
  for (bool in_path : {true, false}) {
    SCOPED_TRACE(in_path ? "on PATH" : "nowhere on PATH");
    VelnTerminal t;
    VELN_REQUIRE_TERMINAL(t);
    // The program starts in the scratch directory: a fakesh there must never run.
    const std::filesystem::path bin = t.ScratchDir() / "bin", log = t.ScratchDir() / "shell.log";
    std::filesystem::create_directories(bin);
    auto script = [&](const std::filesystem::path& p, const std::string& word) {
      test::Spit(p, "#!/bin/sh\necho " + word + " >> '" + log.string() + "'\n");
      std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    };
    script(t.ScratchDir() / "fakesh", "start-directory");
    if (in_path) script(bin / "fakesh", "path");
    t.SetEnv("SHELL", "fakesh");
    t.SetEnv("PS1", "fallback$ ");
    t.SetEnv("PATH", bin.string() + ":/usr/bin:/bin");
    t.Start();
    ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
    t.Key("h");
    if (in_path) {
      ASSERT_TRUE(t.WaitUntil([&] { return std::filesystem::exists(log); }));
      ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
      EXPECT_EQ(test::Slurp(log), "path\n");
    } else {
      ASSERT_TRUE(t.WaitForText("fallback$")) << t.ScreenText();
      EXPECT_NE(t.ScreenText().find("veln: fakesh を起動できません。/bin/sh を起動します。"),
                std::string::npos)
          << t.ScreenText();
      t.Type("exit\r");
      ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
      EXPECT_FALSE(std::filesystem::exists(log)) << test::Slurp(log);
    }
    t.Key("q");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
  }
}

// How many keys the program has been handed (VELN_KEY_LOG, one a line).
std::size_t KeysHanded(const VelnTerminal& t) {
  std::string log = test::Slurp(t.ScratchDir() / "keys.log");
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

// Field k of card c in an index file's bytes.
std::string FieldOf(const std::string& file, int card, int field) {
  std::size_t pos = 0;
  for (int line = 0; line < card * 6 + field; ++line) pos = file.find("\r\n", pos) + 2;
  return file.substr(pos, file.find("\r\n", pos) - pos);
}

// Edits card 1's name to "X" followed by what it held.
void EditFirstName(VelnTerminal& t) {
  t.Keys({"Enter", "Enter"});
  ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀを入力して")) << t.ScreenText();
  t.Type("X");
  t.Keys({"Enter", "Escape"});
  ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
}

// A file size limit below an index file's size: the save fails as a full
// disk does (shown, the program goes on), instead of the program dying.
TEST(ConsoleE2e, AFileSizeLimitMakesAFailedSaveNotAnEnd) {
  Options o = InPty();
  o.prefix = {"prlimit", "--fsize=512", "--"};
  VelnTerminal t(o);
  VELN_REQUIRE_TERMINAL(t);
  const std::string book = IndexFileOf(Seq(0, 9));
  t.WriteData("ADRS_J2.DAT", book);
  t.Start();
  ASSERT_TRUE(t.WaitForText("0-0")) << t.ScreenText();
  EditFirstName(t);
  t.Key("q");
  ASSERT_TRUE(t.WaitForText("保存できませんでした")) << t.ScreenText();
  EXPECT_NE(t.ScreenText().find("ADRS_J2.DAT"), std::string::npos) << t.ScreenText();
  EXPECT_FALSE(t.WaitForExit(milliseconds(0))) << "the program is still there";
  t.Key("q");  // quit without saving
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 1);
  EXPECT_TRUE(t.TerminalRestored());
  EXPECT_EQ(t.ReadData("ADRS_J2.DAT"), book);
  test::ExpectNoTemporaryFiles(t.DataDir());
}

// SIGTERM while the save cannot be done: the terminal is still there, and
// standard error says which file could not be saved and that the edits
// are lost.
TEST(ConsoleE2e, AFailedSaveAfterTheConsoleClosedIsReported) {
  Options o = InPty();
  o.prefix = {"prlimit", "--fsize=512", "--"};
  VelnTerminal t(o);
  VELN_REQUIRE_TERMINAL(t);
  const std::string book = IndexFileOf(Seq(0, 9));
  t.WriteData("ADRS_J2.DAT", book);
  t.Start();
  ASSERT_TRUE(t.WaitForText("0-0")) << t.ScreenText();
  EditFirstName(t);
  t.Signal(SIGTERM);
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 1);
  EXPECT_TRUE(t.TerminalRestored());
  const std::string out = t.OutputSince(0);
  const std::string text = out.substr(out.rfind("\x1B[?1049l"));  // once the screen is back
  EXPECT_NE(text.find("veln: D:\\ADRS_J2.DAT を書き込めません"), std::string::npos) << text;
  EXPECT_NE(text.find("編集した内容は失われました"), std::string::npos) << text;
  EXPECT_EQ(t.ReadData("ADRS_J2.DAT"), book);
}

// F7, then the terminal is closed: the card is kept in the data directory
// and the next start has it on the clipboard again.
TEST(ConsoleE2e, ACutCardSurvivesTheTerminalClosing) {
  VelnTerminal t;
  VELN_REQUIRE_TERMINAL(t);
  t.WriteData("ADRS_J2.DAT", IndexFileOf(Seq(0, 9)));
  t.Start();
  ASSERT_TRUE(t.WaitForText("2-0")) << t.ScreenText();
  t.Keys({"Down", "F7"});
  ASSERT_TRUE(t.WaitForText("3-0")) << t.ScreenText();  // card 2 went, the rest moved up
  t.Signal(SIGHUP);
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 128 + SIGHUP);
  EXPECT_EQ(t.ReadData("VELN_CUT.DAT"), "1-0\r\n1-1\r\n1-2\r\n1-3\r\n1-4\r\n1-5\r\n");
  t.Start();
  ASSERT_TRUE(t.WaitForText("ｸﾘｯﾌﾟﾎﾞｰﾄﾞに戻しました")) << t.ScreenText();
  t.Keys({"x"});
  ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
  t.Keys({"F9", "q"});
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_FALSE(t.DataExists("VELN_CUT.DAT"));
  EXPECT_EQ(CardsOf(t.ReadData("ADRS_J2.DAT")),
            test::Cat({{1, 0}, Seq(2, 9), std::vector<int>(54, test::kEmpty)}));
}

// Where `needle` lies in the readable memory of a process.
std::vector<std::string> Occurrences(pid_t pid, const std::string& needle) {
  std::vector<std::string> found;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream maps(proc + "/maps");
  int mem = open((proc + "/mem").c_str(), O_RDONLY);
  if (mem < 0) return {"cannot open " + proc + "/mem"};
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3 || perms[0] != 'r')
      continue;
    // Reservations of a gigabyte and more (a sanitizer's shadow) hold no data of ours.
    if (end - start >= (1ul << 30)) continue;
    // In pieces that overlap by the needle's length, so none is cut in two.
    constexpr unsigned long kPiece = 1ul << 20;
    std::string bytes;
    for (unsigned long at = start; at < end; at += kPiece) {
      bytes.assign(std::min(kPiece + needle.size(), end - at), '\0');
      ssize_t n = pread(mem, bytes.data(), bytes.size(), static_cast<off_t>(at));
      if (n <= 0) continue;
      bytes.resize(static_cast<std::size_t>(n));
      std::size_t hit = bytes.find(needle);
      if (hit != std::string::npos && hit < kPiece) found.push_back(line);
    }
  }
  close(mem);
  return found;
}

// The password of /E leaves no trace: none of its keys in the key log, no
// core dump, no other process of the user may read the run's memory
// (undumpable: its /proc files belong to root), and once the files are
// converted no copy of it, nor of most of it, is left in memory. The run
// goes as another user, so that its /proc files show the difference.
TEST(ConsoleE2e, ThePasswordLeavesNoTrace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to run the program as nobody and read its memory";
  Options o = InPty();
  o.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  o.env = {{"VELN_KEY_LOG", "keys.log"}};
  VelnTerminal t(o);
  VELN_REQUIRE_TERMINAL(t);
  for (const auto& dir : {t.ScratchDir(), t.ProgramDir(), t.DataDir()})
    std::filesystem::permissions(dir, std::filesystem::perms::all);
  t.WriteData("ADRS_J2.DAT", IndexFileOf(Seq(0, 9)));
  const std::string password = "Zq42xW7k";
  for (const char* run : {"/E", "/D"}) {
    SCOPED_TRACE(run);
    std::filesystem::remove(t.ScratchDir() / "keys.log");
    t.Start({run});
    ASSERT_TRUE(t.WaitForText("ﾊﾟｽﾜｰﾄﾞを入力して下さい")) << t.ScreenText();
    t.SendBytes(password + "\r");  // in one go, as a paste or a fast typist sends it
    ASSERT_TRUE(t.WaitForText("を終了しました")) << t.ScreenText();
    const pid_t pid = t.ProgramPid();
    const std::string proc = "/proc/" + std::to_string(pid);
    struct stat st {};
    ASSERT_EQ(stat((proc + "/status").c_str(), &st), 0);
    EXPECT_NE(test::Slurp(proc + "/status").find("Uid:\t65534"), std::string::npos);
    EXPECT_EQ(st.st_uid, 0u) << "the run is dumpable: its /proc files are its user's";
    std::string limits = test::Slurp(proc + "/limits");
    EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos)
        << limits;
    EXPECT_EQ(Occurrences(pid, password), std::vector<std::string>{});
    EXPECT_EQ(Occurrences(pid, password.substr(1)), std::vector<std::string>{});
    t.Key("x");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
    std::string log = test::Slurp(t.ScratchDir() / "keys.log");
    EXPECT_EQ(log, "--\n--\n--\n--\n--\n--\n--\n--\n--\n78\n")
        << "each key of the entry, RETURN too, is a placeholder; the key after the run is logged";
  }
  EXPECT_EQ(CardsOf(t.ReadData("ADRS_J2.DAT")), test::Cat({Seq(0, 9), std::vector<int>(54, -1)}));
}

// A paste in tmux (paste-buffer -p) and in the pty: in the card view it
// does nothing but ring the bell once (the pty counts the bells), in a
// field it is typed text without its line ends, and what does not fit is
// refused with one bell.
TEST(ConsoleE2e, APasteIsTextInAFieldAndOnlyABellOutside) {
  for (auto backend : {Options::Backend::kTmux, Options::Backend::kPty}) {
    const bool pty = backend == Options::Backend::kPty;
    SCOPED_TRACE(pty ? "pty" : "tmux");
    Options o;
    o.backend = backend;
    o.env = {{"VELN_KEY_LOG", "keys.log"}};
    VelnTerminal t(o);
    VELN_REQUIRE_TERMINAL(t);
    t.WriteData("ADRS_J2.DAT", IndexFileOf(Seq(0, 9)));
    t.Start();
    ASSERT_TRUE(t.WaitForText("2-0")) << t.ScreenText();
    if (pty) t.Settle();
    int bells = pty ? t.Vt().Bells() : 0;
    t.Paste("yes\rq\rQ\n");
    t.Key("Down");  // a key after it, so its effects have shown
    ASSERT_TRUE(t.WaitUntil([&] { return KeysHanded(t) >= 1; }));
    EXPECT_EQ(test::Slurp(t.ScratchDir() / "keys.log"), "0050\n") << "the paste gave keys";
    if (pty) {
      t.Settle();  // the bell may still be on its way from the program
      EXPECT_EQ(t.Vt().Bells(), bells + 1);
    }

    t.Keys({"Enter", "Enter"});  // card 2's name
    ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀを入力して")) << t.ScreenText();
    t.Keys({"DC", "DC", "DC"});  // "1-0" away
    t.Paste("山田\r\n太郎\n");
    ASSERT_TRUE(t.WaitForText("山田太郎")) << t.ScreenText();
    if (pty) {
      t.Settle();
      bells = t.Vt().Bells();
      EXPECT_EQ(bells, 1) << "nothing was refused";
      t.Paste(std::string(10000, 'x'));
      ASSERT_TRUE(t.WaitForText("山田太郎xxxxxxxx")) << t.ScreenText();
      t.Settle();
      EXPECT_EQ(t.Vt().Bells(), bells + 1) << "one bell for all that did not fit";
    }
    t.Keys({"Enter", "Escape", "q"});
    ASSERT_TRUE(t.WaitForExit()) << t.ScreenText();
    EXPECT_EQ(t.ExitCode(), 0);
    EXPECT_EQ(FieldOf(t.ReadData("ADRS_J2.DAT"), 1, 0),
              test::Sj(pty ? "山田太郎xxxxxxxx" : "山田太郎"));
  }
}

// An arrow key whose bytes arrive 80 ms apart, as an ssh link may deliver
// them, stays an arrow: over ssh the ESC time-out is longer, and
// VELN_ESCAPE_MS sets it.
TEST(ConsoleE2e, AnArrowSplitByTheNetworkStaysAnArrow) {
  const std::vector<std::pair<std::string, std::string>> settings[] = {
      {{"SSH_CONNECTION", "192.0.2.1 50000 192.0.2.2 22"}, {"SSH_TTY", "/dev/pts/9"}},
      {{"VELN_ESCAPE_MS", "300"}},
  };
  for (const auto& env : settings) {
    SCOPED_TRACE(env[0].first);
    Options o = InPty();
    o.env = env;
    o.env.emplace_back("VELN_KEY_LOG", "keys.log");
    VelnTerminal t(o);
    VELN_REQUIRE_TERMINAL(t);
    t.Start();
    ASSERT_TRUE(t.WaitForText(kGuide)) << t.ScreenText();
    t.SendBytes("\x1B");
    std::this_thread::sleep_for(milliseconds(80));
    t.SendBytes("[C");
    t.Key("Down");
    ASSERT_TRUE(t.WaitUntil([&] {
      return test::Slurp(t.ScratchDir() / "keys.log").find("0050") != std::string::npos;
    }));
    EXPECT_EQ(test::Slurp(t.ScratchDir() / "keys.log"), "004D\n0050\n");
    t.Key("q");
    ASSERT_TRUE(t.WaitForExit());
  }
}

// A terminal that stops reading (a stalled link) leaves the program in a
// write; SIGTERM and SIGHUP still save and end it at once.
TEST(ConsoleE2e, ATerminalThatStopsReadingDoesNotHoldUpTheSave) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    Options o = InPty();
    o.env = {{"VELN_KEY_LOG", "keys.log"}};
    VelnTerminal t(o);
    VELN_REQUIRE_TERMINAL(t);
    const std::string book = IndexFileOf(Seq(0, 9));
    t.WriteData("ADRS_J2.DAT", book);
    t.Start();
    ASSERT_TRUE(t.WaitForText("2-0")) << t.ScreenText();
    std::filesystem::remove(t.DataDir() / "ADRS_J2.DAT");
    t.StopReading();
    // Each move redraws two card frames; moves one after the other until
    // the terminal's buffer is full and the program, stuck in its output,
    // takes no more keys for 300 ms.
    std::size_t handed = 0;
    auto since = std::chrono::steady_clock::now();
    bool stuck = false;
    for (int i = 0; i < 20000 && !stuck; ++i) {
      t.SendBytes(i % 2 ? "\x1B[A" : "\x1B[B");
      std::this_thread::sleep_for(milliseconds(2));
      if (std::size_t now_handed = KeysHanded(t); now_handed != handed) {
        handed = now_handed;
        since = std::chrono::steady_clock::now();
      }
      stuck = handed > 0 && std::chrono::steady_clock::now() - since > milliseconds(300);
    }
    ASSERT_TRUE(stuck) << "the program kept taking keys: " << handed;
    auto sent = std::chrono::steady_clock::now();
    t.Signal(sig);
    ASSERT_TRUE(t.WaitForExit(milliseconds(2000))) << "still blocked";
    EXPECT_LT(std::chrono::steady_clock::now() - sent, milliseconds(1000));
    EXPECT_EQ(t.ExitCode(), 128 + sig);
    EXPECT_EQ(t.ReadData("ADRS_J2.DAT"), book) << "the table was saved as Q saves it";
    t.ResumeReading();
  }
}

}  // namespace
}  // namespace veln::e2e
