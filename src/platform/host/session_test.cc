#include "platform/host/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace veln::session {
namespace {

namespace fs = std::filesystem;

// Each test leaves the process as it found it.
class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetForTest(); }
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Whether a signal left at its default ends a process: asked of a child.
bool EndsAProcessByDefault(int sig) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    raise(sig);
    _exit(0);
  }
  int status = 0;
  // A stop signal stops the child instead: it is let go and ends by itself.
  while (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) kill(pid, SIGCONT);
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// The table is every signal the kernel would end the program with, but for
// those that cannot be caught, the program's own faults, and SIGXFSZ (a
// write past the size limit is a failed save).
TEST_F(SessionTest, TheEndingSignalsAreAllThatEndAProcessByDefault) {
  std::set<int> expected;
  const std::set<int> others = {SIGKILL, SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    if (sig > SIGSYS && sig < SIGRTMIN) continue;  // the C library's own
    if (!others.contains(sig) && EndsAProcessByDefault(sig)) expected.insert(sig);
  }
  std::set<int> table(EndingSignals().begin(), EndingSignals().end());
  EXPECT_EQ(table, expected);
  for (int sig : {SIGHUP, SIGTERM, SIGPWR, SIGSTKFLT, SIGPIPE, SIGQUIT, SIGRTMIN, SIGRTMAX})
    EXPECT_TRUE(table.contains(sig)) << sigabbrev_np(sig);
  for (int sig : FaultSignals()) EXPECT_TRUE(others.contains(sig)) << sigabbrev_np(sig);
}

TEST_F(SessionTest, AnEndingSignalClosesTheSessionAndWakesItsWait) {
  Begin();
  EXPECT_FALSE(Closed());
  EXPECT_EQ(ExitStatus(0, false), 0);
  for (int sig : {SIGUSR1, SIGRTMIN + 3, SIGTERM}) raise(sig);
  EXPECT_TRUE(Closed());
  EXPECT_EQ(ClosingSignal(), SIGUSR1) << "the first one counts";
  pollfd p{WakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1);
  DrainWake();
  EXPECT_EQ(poll(&p, 1, 0), 0);
  EXPECT_EQ(ExitStatus(0, false), 128 + SIGUSR1);
  EXPECT_EQ(ExitStatus(1, false), 128 + SIGUSR1);
  EXPECT_EQ(ExitStatus(1, true), 1) << "a failed save is told as the failure it is";
}

TEST_F(SessionTest, AClosedConsoleWithoutASignalEndsAsTheRunSays) {
  Begin();
  MarkClosed();
  EXPECT_TRUE(Closed());
  EXPECT_EQ(ClosingSignal(), 0);
  EXPECT_EQ(ExitStatus(0, false), 0);
  EXPECT_EQ(ExitStatus(1, false), 1);
}

TEST_F(SessionTest, AWritePastTheSizeLimitFailsAndDoesNotEndTheProgram) {
  pid_t pid = fork();
  if (pid == 0) {
    Begin();
    rlimit small{16, 16};
    setrlimit(RLIMIT_FSIZE, &small);
    char name[] = "/tmp/veln-fsize-XXXXXX";
    int fd = mkstemp(name);
    unlink(name);
    char bytes[64] = {};
    ssize_t n = write(fd, bytes, sizeof bytes);  // 16 bytes fit
    ssize_t m = write(fd, bytes, sizeof bytes);
    _exit(n == 16 && m < 0 && errno == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A command's signal waits for a replace to end, then ends the program as
// it would have.
TEST_F(SessionTest, HeldSignalsArriveWhenTheHoldEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    BeginCommand();
    {
      HeldSignals held;
      raise(SIGTERM);
      raise(SIGRTMIN);
      ssize_t n = write(fds[1], "w", 1);  // still here
      (void)n;
    }
    ssize_t n = write(fds[1], "x", 1);  // never
    (void)n;
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  char buf[4] = {};
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "w");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGRTMIN) << WTERMSIG(status);
}

TEST_F(SessionTest, TheKeyLogMasksASecretsKeysWholly) {
  char dir[] = "/tmp/veln-keylog-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path log = fs::path(dir) / "keys";
  setenv("VELN_KEY_LOG", log.c_str(), 1);
  {
    KeyLog keys;
    keys.Log("a");
    keys.SetSecret(true);
    keys.Log("p");
    keys.Log("\x82\xA0");  // a double-byte key: not even its length shows
    keys.SetSecret(false);
    keys.Log(std::string("\0\x3A", 2));
  }
  unsetenv("VELN_KEY_LOG");
  EXPECT_EQ(Slurp(log), "61\n--\n--\n003A\n");
  EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}

TEST_F(SessionTest, ProtectedMemoryIsUndumpableWithNoCore) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit any{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &any);
    ProtectMemory();
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    _exit(prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The interpreter starts as a login would start it: nothing this program
// ignores or blocks is ignored or blocked there.
TEST_F(SessionTest, TheInterpreterInheritsNoIgnoredOrBlockedSignal) {
  Begin();
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigprocmask(SIG_BLOCK, &block, &old);
  char dir[] = "/tmp/veln-shell-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path out = fs::path(dir) / "status";
  const std::string script = "grep -E '^Sig(Ign|Blk)' /proc/self/status > " + out.string();
  EXPECT_TRUE(RunInterpreter({"/bin/sh", "-c", script}, "", {}));
  sigprocmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(Slurp(out), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  fs::remove_all(dir);
}

TEST_F(SessionTest, AnInterpreterThatCannotRunGivesWayToTheFallback) {
  char dir[] = "/tmp/veln-shell-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path out = fs::path(dir) / "ran";
  int saved_err = dup(2);
  int err = open((fs::path(dir) / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(err, 2);
  EXPECT_TRUE(RunInterpreter({"no-such-shell-here"}, "note\n",
                             {"/bin/sh", "-c", "echo fallback > " + out.string()}));
  dup2(saved_err, 2);
  close(saved_err);
  close(err);
  EXPECT_EQ(Slurp(out), "fallback\n");
  EXPECT_EQ(Slurp(fs::path(dir) / "err"), "note\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace veln::session
