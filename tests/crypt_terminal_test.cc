// End to end in a real terminal: build/veln run in a tmux pane of 80x25,
// /E and /D with a typed password, and the refused normal start between.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; returns its standard output, and its exit status in `status`.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  int rc = pclose(f);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// The host path as a DOS path: a leading "\" is the host's root.
std::string DosPath(const fs::path& p) {
  std::string out = p.string();
  for (char& c : out)
    if (c == '/') c = '\\';
  return out + "\\";
}

class Pane {
 public:
  Pane(const fs::path& program_dir, const std::string& args)
      : name_("veln-crypt-" + std::to_string(getpid()) + "-" + std::to_string(++count_)) {
    std::string command =
        "env LANG=C.UTF-8 LC_ALL=C.UTF-8 VELN_PROGRAM_DIR=" + Quote(program_dir.string()) + " " +
        Quote(VELN_BINARY) + " " + args + "; echo veln-exit-$?; sleep 30";
    Shell("tmux -u new-session -d -s " + name_ + " -x 80 -y 25 " + Quote(command));
  }
  ~Pane() { Shell("tmux kill-session -t " + name_ + " 2>/dev/null"); }

  std::string Screen() { return Shell("tmux capture-pane -p -t " + name_ + " 2>/dev/null"); }
  void Send(const std::string& keys) { Shell("tmux send-keys -t " + name_ + " " + keys); }
  // Waits up to ten seconds for the text to appear on the screen.
  bool WaitFor(const std::string& utf8) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (Screen().find(utf8) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string name_;
  static inline int count_ = 0;
};

TEST(CryptTerminal, EncryptRefuseDecrypt) {
  if (Shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  int status = 0;
  std::string no_tty = Shell(Quote(VELN_BINARY) + " </dev/null 2>&1", &status);
  if (no_tty.find("no terminal console") != std::string::npos)
    GTEST_SKIP() << "this build has no terminal console";

  ScratchDir program, data;
  Spit(program.path() / "VELN_T.INI", "[Veln_T]\r\nDATA=" + DosPath(data.path()) + "\r\n\r\n");
  const std::string book = TestProgram::NumberedIndexFile();
  Spit(data.path() / "ADRS_J2.DAT", book);

  {
    Pane pane(program.path(), "/E");
    ASSERT_TRUE(pane.WaitFor("ﾊﾟｽﾜｰﾄﾞを入力して下さい")) << pane.Screen();
    pane.Send("42Zqx Enter");
    ASSERT_TRUE(pane.WaitFor("暗号化を終了しました")) << pane.Screen();
    pane.Send("x");
    ASSERT_TRUE(pane.WaitFor("veln-exit-0")) << pane.Screen();
  }
  for (const char* n : {"ADRS_J2", "ADRS_A2", "ADRS_K2", "ADRS_S2", "ADRS_T2", "ADRS_N2", "ADRS_H2",
                        "ADRS_M2", "ADRS_Y2"}) {
    EXPECT_TRUE(fs::exists(data.path() / (std::string(n) + ".COD"))) << n;
    EXPECT_FALSE(fs::exists(data.path() / (std::string(n) + ".DAT"))) << n;
  }
  {
    Pane pane(program.path(), "");
    ASSERT_TRUE(pane.WaitFor("住所録ﾃﾞｰﾀが暗号化されています")) << pane.Screen();
    pane.Send("x");
    ASSERT_TRUE(pane.WaitFor("veln-exit-0")) << pane.Screen();
  }
  {
    Pane pane(program.path(), "/D");
    ASSERT_TRUE(pane.WaitFor("ﾊﾟｽﾜｰﾄﾞを入力して下さい")) << pane.Screen();
    pane.Send("42Zqx Enter");
    ASSERT_TRUE(pane.WaitFor("解読を終了しました")) << pane.Screen();
    pane.Send("x");
    ASSERT_TRUE(pane.WaitFor("veln-exit-0")) << pane.Screen();
  }
  EXPECT_EQ(Slurp(data.path() / "ADRS_J2.DAT"), book);
  EXPECT_FALSE(fs::exists(data.path() / "ADRS_J2.COD"));
  EXPECT_EQ(Slurp(data.path() / "ADRS_Y2.DAT").size(), 768u);
}

}  // namespace
}  // namespace veln::test
