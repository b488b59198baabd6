#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace veln::terminal::signals {

namespace {

// Everything a handler reads or sets.
struct State {
  volatile sig_atomic_t closed = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t raw = 0;  // the terminal is ours and must be given back
  int wake_write = -1;
  int wake_read = -1;
  int in = 0;
  int out = 1;
  termios saved{};
  char leave[256] = {};
  std::size_t leave_size = 0;
};

State g;

void Wake() {
  if (g.wake_write >= 0) {
    char b = 0;
    ssize_t n = write(g.wake_write, &b, 1);
    (void)n;
  }
}

void GiveBackTerminal() {
  if (!g.raw) return;
  ssize_t n = write(g.out, g.leave, g.leave_size);
  (void)n;
  // Not TCSADRAIN: a terminal that stopped reading would hold the handler.
  tcsetattr(g.in, TCSANOW, &g.saved);
  g.raw = 0;
}

void OnClose(int) {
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
  GiveBackTerminal();
  kill(getpid(), SIGSTOP);
  errno = saved_errno;
}
void OnFatal(int sig) {
  GiveBackTerminal();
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

void InstallHandlers() {
  // Every signal that would end the program without a word ends it as a
  // hang-up does: saved, the terminal given back.
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGSYS})
    SetHandler(sig, OnClose);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGTSTP, OnStop);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) SetHandler(sig, OnFatal);
  signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit fails with EFBIG instead, and is
  // reported as the failed save it is.
  signal(SIGXFSZ, SIG_IGN);
}

bool Take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void Attach(int in_fd, int out_fd, const termios& saved, std::string_view leave) {
  g.in = in_fd;
  g.out = out_fd;
  g.saved = saved;
  g.leave_size = std::min(leave.size(), sizeof g.leave);
  std::memcpy(g.leave, leave.data(), g.leave_size);
  int fds[2];
  if (g.wake_read < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g.wake_read = fds[0];
    g.wake_write = fds[1];
  }
  InstallHandlers();
}

void SetOutput(int out_fd) { g.out = out_fd; }

void EnterRawMode() {
  termios raw = g.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(g.in, TCSADRAIN, &raw);
  g.raw = 1;
}

void LeaveRawMode() {
  tcsetattr(g.in, g.closed ? TCSANOW : TCSADRAIN, &g.saved);
  g.raw = 0;
}

bool Closed() { return g.closed; }
void MarkClosed() { g.closed = 1; }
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

}  // namespace veln::terminal::signals
