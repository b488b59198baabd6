// The headless machine, run as a program runs it: a forked child of the
// test program builds a HeadlessMachine under the session
// (FollowSession), takes the launch's keys as its script and runs the
// address book as the programs' mains do. Once the script has run out it
// sends its screen down a pipe (no file: a file size limit would cut it)
// and waits until
// the session closes: by a signal, or by the end of its keyboard, which is
// the parent closing the other pipe.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "book/state.h"
#include "contract/backend.h"
#include "platform/headless/headless.h"
#include "platform/host/session.h"
#include "platform/sjis.h"
#include "shell/startup.h"

namespace veln::contract {
namespace {

constexpr const char* kProgramName = "veln-headless";

// Every descriptor but standard input, output and error and `keep` closed:
// a child forked while other runs go on must not hold their pipes open.
void CloseAllBut(std::initializer_list<int> keep) {
  std::vector<int> open;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(e.path().filename().c_str());
    if (fd > 2 && std::find(keep.begin(), keep.end(), fd) == keep.end()) open.push_back(fd);
  }
  for (int fd : open) close(fd);
}

void WriteAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// Until the session is closed: by a signal, or by the parent's end of the
// keyboard pipe (a close with no signal).
void WaitForTheEnd(int keyboard) {
  for (;;) {
    if (session::Closed()) return;
    pollfd p[2] = {{keyboard, POLLIN, 0}, {session::WakeFd(), POLLIN, 0}};
    poll(p, 2, 1000);
    if (session::Closed()) return;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char c;
      if (read(keyboard, &c, 1) <= 0) {
        session::MarkClosed();
        return;
      }
    }
  }
}

class Headless : public Backend {
 public:
  ~Headless() override {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) close(ready_);
    if (keyboard_ >= 0) close(keyboard_);
  }

  std::string WhyNot(const Launch&) override { return ""; }

  std::string Lacks(Ability ability) override {
    if (ability == Ability::kSmallScreen)
      return "the headless machine has no size of its own: its text screen is always 80x25";
    return "";
  }

  std::string ProgramName() override { return kProgramName; }
  // A child forked while other threads run can find a lock of theirs held
  // for good (the sanitizers' allocator): one run at a time, forked from a
  // test program of one thread.
  std::size_t SideBySide() override { return 1; }

  bool Start(const Launch& launch, Until until) override {
    if (launch.user) OpenToEveryone();
    int ready[2], keyboard[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    if (pipe2(keyboard, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(ready[0]);
      close(keyboard[1]);
      Child(launch, ready[1], keyboard[0]);
    }
    close(ready[1]);
    close(keyboard[0]);
    ready_ = ready[0];
    keyboard_ = keyboard[1];
    if (until == Until::kStarted) return true;
    // The screen and a NUL: the script has run out; the end of the pipe:
    // the child ended.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{ready_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
      char buf[4096];
      ssize_t n = read(ready_, buf, sizeof buf);
      if (n <= 0) return n == 0;
      screen_.append(buf, static_cast<std::size_t>(n));
      if (!screen_.empty() && screen_.back() == '\0') {
        screen_.pop_back();
        return true;
      }
    }
  }

  pid_t Pid() override { return pid_ > 0 && !WaitExit(milliseconds(0)) ? pid_ : 0; }

  int CloseConsole() override {
    if (keyboard_ >= 0) close(keyboard_);
    keyboard_ = -1;
    return 0;
  }

  void Resize(int, int) override {}

  std::optional<int> WaitExit(milliseconds timeout) override {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!status_ && pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return status_;
  }

  std::optional<bool> ConsoleRestored() override { return std::nullopt; }

  std::optional<bool> ScreenShows(const std::string& utf8, milliseconds) override {
    // The screen as it was when the script ran out.
    return screen_.find(utf8) != std::string::npos;
  }

  std::string ErrorOutput() override { return test::Slurp(RunDir() / "stderr"); }
  fs::path WorkDir() override { return RunDir(); }

  std::string Diagnostics() override {
    return Backend::Diagnostics() + "screen:\n" + screen_;
  }

 private:
  [[noreturn]] void Child(const Launch& launch, int ready, int keyboard) {
    CloseAllBut({ready, keyboard});
    int err = open((RunDir() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0 || dup2(err, 1) < 0 || dup2(err, 2) < 0) _exit(120);
    close(err);
    if (chdir(RunDir().c_str()) != 0) _exit(121);
    if (launch.file_size_limit) {
      rlimit r{*launch.file_size_limit, *launch.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(122);
    }
    if (launch.unlimited_core) {
      rlimit r{RLIM_INFINITY, RLIM_INFINITY};
      if (setrlimit(RLIMIT_CORE, &r) != 0) _exit(123);
    }
    if (launch.user && (setgroups(0, nullptr) != 0 || setgid(launch.user->gid) != 0 ||
                        setuid(launch.user->uid) != 0))
      _exit(124);
    // A change of user makes a process undumpable; a program started by
    // exec, as the other backends' are, is dumpable again.
    if (launch.user) prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    setenv("VELN_KEY_LOG", KeyLogPath().c_str(), 1);
    // The parent's session is not the child's (a test may have begun one).
    session::ResetForTest();

    HeadlessMachine hm({{'D', DataDir()}, {'P', ProgramDir()}});
    hm.process.program_path = "P:\\VELN";
    hm.process.program_name = kProgramName;
    for (const std::string& a : launch.args)
      hm.process.command_tail += (hm.process.command_tail.empty() ? "" : " ") + a;
    for (std::string& k : KeyValues(launch.keys)) hm.keyboard.Push(std::move(k));
    hm.FollowSession();
    hm.keyboard.on_idle = [&] {
      std::string rows;
      for (int r = 1; r <= kRows; ++r) rows += test::RowText(hm.screen, r) + "\n";
      WriteAll(ready, rows + '\0');
      WaitForTheEnd(keyboard);
    };
    RunOutcome outcome;
    {
      State state(hm.machine());
      outcome = RunVelnCaught(state, [] {});
    }
    if (!outcome.report.empty())
      WriteAll(2, std::string(kProgramName) + ": " + sjis::ToUtf8(outcome.report) + "\n");
    _exit(session::ExitStatus(outcome.code, !outcome.report.empty()));
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  int ready_ = -1, keyboard_ = -1;
  std::string screen_;
};

}  // namespace

const BackendKind& HeadlessBackend() {
  static const BackendKind kind{"headless", [] { return std::make_unique<Headless>(); }};
  return kind;
}

}  // namespace veln::contract
