#include "platform/host/session.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace veln::session {

namespace {

// Everything a handler reads or sets.
struct Flags {
  volatile sig_atomic_t closed = 0;
  volatile sig_atomic_t closing_signal = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  int wake_write = -1;
  int wake_read = -1;
  Hooks hooks;
  bool begun = false;
};

Flags g;

// The signals whose default action ends the process (terminate or dump
// core), but for SIGKILL, the faults and SIGXFSZ; the real-time ones are
// added when the table is first asked for (SIGRTMIN is not a constant).
constexpr int kFixedEnding[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,
                                SIGUSR1, SIGUSR2, SIGSTKFLT, SIGIO,   SIGPROF, SIGVTALRM,
                                SIGXCPU, SIGSYS,  SIGPWR};
constexpr int kFaults[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

struct EndingTable {
  std::array<int, std::size(kFixedEnding) + 64> signals{};
  std::size_t size = 0;
  EndingTable() {
    for (int sig : kFixedEnding) signals[size++] = sig;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && size < signals.size(); ++sig) signals[size++] = sig;
    std::sort(signals.begin(), signals.begin() + static_cast<std::ptrdiff_t>(size));
  }
};

const EndingTable& Ending() {
  static const EndingTable table;
  return table;
}

// The interrupted code may be about to read errno: the write leaves it be.
void Wake() {
  if (g.wake_write < 0) return;
  const int saved_errno = errno;
  char b = 0;
  ssize_t n = write(g.wake_write, &b, 1);
  (void)n;
  errno = saved_errno;
}

void OnClose(int sig) {
  if (!g.closing_signal) g.closing_signal = sig;
  g.closed = 1;
  Wake();
}
void OnResize(int) {
  g.resized = 1;
  Wake();
}
void OnContinue(int) {
  g.continued = 1;
  Wake();
}
void OnStop(int) {
  int saved_errno = errno;
  if (g.hooks.before_stop) g.hooks.before_stop();
  kill(getpid(), SIGSTOP);
  errno = saved_errno;
}
void OnFault(int sig) {
  if (g.hooks.before_death) g.hooks.before_death();
  signal(sig, SIG_DFL);
  raise(sig);
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: poll and waitpid return to look at the flags
  sigaction(sig, &sa, nullptr);
}

bool Take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

// The signals an interpreter must not inherit as this program set them:
// an ignored signal stays ignored across exec, a blocked one blocked.
void DefaultSignalsForChild() {
  for (int sig : EndingSignals()) signal(sig, SIG_DFL);
  for (int sig : {SIGXFSZ, SIGTSTP, SIGTTOU, SIGTTIN, SIGWINCH, SIGCONT}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void Exec(const std::vector<std::string>& argv) {
  if (argv.empty()) return;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (argv[0].find('/') != std::string::npos)
    execv(args[0], args.data());
  else
    execvp(args[0], args.data());
}

}  // namespace

Ignoring::Ignoring(int sig) : sig_(sig) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(sig_, &ignore, &old_);
}

Ignoring::~Ignoring() { sigaction(sig_, &old_, nullptr); }

std::span<const int> EndingSignals() {
  const EndingTable& t = Ending();
  return {t.signals.data(), t.size};
}

std::span<const int> FaultSignals() { return kFaults; }

void Begin(const Hooks& hooks) {
  g.hooks = hooks;
  int fds[2];
  if (g.wake_read < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g.wake_read = fds[0];
    g.wake_write = fds[1];
  }
  for (int sig : EndingSignals()) SetHandler(sig, OnClose);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGTSTP, OnStop);
  for (int sig : kFaults) SetHandler(sig, OnFault);
  signal(SIGXFSZ, SIG_IGN);
  g.begun = true;
}

void BeginCommand() { signal(SIGXFSZ, SIG_IGN); }

HeldSignals::HeldSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : EndingSignals()) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &old_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool Closed() { return g.closed; }
void MarkClosed() { g.closed = 1; }
int ClosingSignal() { return g.closing_signal; }

int ExitStatus(int code, bool failed) {
  if (g.closing_signal && !failed) return 128 + g.closing_signal;
  return code;
}

bool TakeResized() { return Take(g.resized); }
void MarkResized() { g.resized = 1; }
bool TakeContinued() { return Take(g.continued); }
bool AnyPending() { return g.closed || g.resized || g.continued; }

int WakeFd() { return g.wake_read; }

void DrainWake() {
  char buf[64];
  while (g.wake_read >= 0 && read(g.wake_read, buf, sizeof buf) > 0) {
  }
}

void ResetForTest() {
  if (g.begun) {
    for (int sig : EndingSignals()) signal(sig, SIG_DFL);
    for (int sig : kFaults) signal(sig, SIG_DFL);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGXFSZ}) signal(sig, SIG_DFL);
  }
  DrainWake();
  g.closed = 0;
  g.closing_signal = 0;
  g.resized = 0;
  g.continued = 0;
  g.hooks = {};
  g.begun = false;
}

KeyLog::KeyLog() {
  if (const char* log = std::getenv("VELN_KEY_LOG"); log && *log)
    fd_ = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

KeyLog::~KeyLog() {
  if (fd_ >= 0) close(fd_);
}

void KeyLog::Log(std::string_view value) {
  if (fd_ < 0) return;
  static const char* hex = "0123456789ABCDEF";
  if (secret_) value = {};  // a placeholder: not even the key's length
  std::string line = secret_ ? "--" : "";
  for (unsigned char b : value) {
    line += hex[b >> 4];
    line += hex[b & 15];
  }
  line += '\n';
  ssize_t n = write(fd_, line.data(), line.size());
  (void)n;
}

void ProtectMemory() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

bool RunInterpreter(const std::vector<std::string>& argv, std::string_view note,
                    const std::vector<std::string>& fallback, void (*keep_alive)(void*),
                    void* context) {
  pid_t pid = fork();
  if (pid == 0) {
    DefaultSignalsForChild();
    Exec(argv);
    if (!fallback.empty() && fallback != argv) {
      ssize_t n = write(2, note.data(), note.size());
      (void)n;
      Exec(fallback);
    }
    _exit(127);
  }
  if (pid < 0) return false;
  // While the interpreter has the console, its interrupt keys are not ours.
  Ignoring interrupt(SIGINT), quit(SIGQUIT), stop(SIGTSTP);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, keep_alive ? WNOHANG : 0);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (r == 0 && keep_alive) keep_alive(context);
  }
  return true;
}

}  // namespace veln::session
