/*
 * Child processes are handled by polling: Spawn builds the environment and descriptors and hands
 * back a pid, and WaitExit collects that pid without blocking past its limit. Xvfb builds on both,
 * learning its display number through a pipe passed as the child's descriptor 3 and ending the
 * server in its destructor. XOutput and CloseWindow then reach a server by its display name, one
 * through a shell command, the other through Xlib. A pid must be waited for after it is killed, or
 * it stays a zombie.
 */
#include "e2e/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef VELN_HAVE_X11
#include <X11/Xlib.h>
#endif

extern char** environ;

namespace veln::e2e {

using Clock = std::chrono::steady_clock;

bool CloseWindow(const std::string& display, const std::string& window_id) {
#ifdef VELN_HAVE_X11
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  // std::stoul throws when the id does not start with a number, so an empty search result must not
  // get here.
  e.xclient.window = static_cast<::Window>(std::stoul(window_id));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return true;
#else
  (void)display;
  (void)window_id;
  return false;
#endif
}

bool OnPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env_extra,
            const std::string& output, int fd3, const std::string& cwd) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // Names are compared up to and including "=", so "DISPLAY=:0" is replaced by "DISPLAY=:97" but
    // "DISPLAY_X=1" is kept.
    bool replaced = false;
    for (const auto& x : env_extra)
      if (s.substr(0, s.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) env_strings.push_back(s);
  }
  for (const auto& x : env_extra)
    if (x.back() != '=') env_strings.push_back(x);  // "NAME=" removes NAME
  // These arrays point into env_strings and args, so neither may change until the spawn call has
  // returned.
  std::vector<char*> env, argv;
  for (auto& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Duplicating descriptor 1 after opening it gives both streams one file offset, so they do not
  // overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  // This comes after the open, so a relative `output` is resolved in the caller's directory, not
  // in `cwd`.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // On a time-out the child is neither killed nor reaped; the caller still owns it.
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string XOutput(const std::string& display, const std::string& command) {
  std::string full = "DISPLAY=" + display + " timeout 10 " + command + " 2>/dev/null";
  FILE* f = popen(full.c_str(), "r");
  if (!f) return {};
  std::string out;
  char buf[256];
  while (std::size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  pclose(f);
  return out;
}

Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& extra) {
  int fds[2];
  if (pipe(fds) != 0) return;
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen,
                                   "-nolisten", "tcp"};
  args.insert(args.end(), extra.begin(), extra.end());
  pid_ = Spawn(args, {}, "/dev/null", fds[1]);
  // With the parent's copy closed, a server that dies early ends the pipe, and the read below
  // stops instead of waiting out the deadline.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto end = Clock::now() + std::chrono::seconds(10);
  while (pid_ > 0 && Clock::now() < end && poll(&p, 1, 100) >= 0) {
    char c;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // The bytes "97\n" give ":97"; without a number the display stays empty, but the destructor
  // still ends a started server.
  if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    WaitExit(pid_, std::chrono::seconds(5));
  }
}

}  // namespace veln::e2e
