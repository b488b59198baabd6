#include "platform/terminal/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/host/session.h"

namespace veln::terminal::signals {

namespace {

// Everything the hooks read.
struct Terminal {
  volatile sig_atomic_t raw = 0;  // the terminal is ours and must be given back
  int in = 0;
  int out = 1;
  termios saved{};
  char leave[256] = {};
  std::size_t leave_size = 0;
};

Terminal g;

void GiveBackTerminal() {
  if (!g.raw) return;
  ssize_t n = write(g.out, g.leave, g.leave_size);
  (void)n;
  // Not TCSADRAIN: a terminal that stopped reading would hold the handler.
  tcsetattr(g.in, TCSANOW, &g.saved);
  g.raw = 0;
}

}  // namespace

void Attach(int in_fd, int out_fd, const termios& saved, std::string_view leave) {
  g.in = in_fd;
  g.out = out_fd;
  g.saved = saved;
  g.leave_size = std::min(leave.size(), sizeof g.leave);
  std::memcpy(g.leave, leave.data(), g.leave_size);
  session::Begin({.before_stop = GiveBackTerminal, .before_death = GiveBackTerminal});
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
  tcsetattr(g.in, session::Closed() ? TCSANOW : TCSADRAIN, &g.saved);
  g.raw = 0;
}

}  // namespace veln::terminal::signals
