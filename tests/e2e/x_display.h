// End-to-end support for programs with a window: a private X server
// (Xvfb), programs started with an environment of their own, and X
// clients run against the server.
//
//   e2e::Xvfb x;                                 // its own display, or none
//   if (x.display().empty()) GTEST_SKIP() << "Xvfb cannot start here";
//   pid_t pid = e2e::Spawn({"veln-window"}, {"DISPLAY=" + x.display()}, log);
//   std::string id = e2e::XOutput(x.display(), "xdotool search --pid 42");
//   std::optional<int> status = e2e::WaitExit(pid, std::chrono::seconds(5));
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace veln::e2e {

// Whether a program of that name is on PATH.
bool OnPath(const char* program);

// Starts a program (looked up along PATH) with the environment of this
// process changed by `env_extra` ("NAME=value" sets NAME, "NAME=" removes
// it); standard input from /dev/null, standard output and error into the
// file `output`; `fd3` (when not -1) becomes its descriptor 3; `cwd` (when
// not empty) is its current directory. -1 when it could not be started.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env_extra,
            const std::string& output, int fd3 = -1, const std::string& cwd = {});

// Waits for a child to end; its exit code (128 + the signal that killed
// it), or nullopt after the time-out.
std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds limit);

// One command's output, run by the shell with DISPLAY set. An X client
// that waits for good (import once waited on the server's answer for
// minutes) is ended after ten seconds: the caller's own wait then decides.
std::string XOutput(const std::string& display, const std::string& command);

// Sends the window (its id, as xdotool gives it) what a window manager
// sends when the user closes it: WM_DELETE_WINDOW. False when the display
// cannot be opened, or where the tests are built without Xlib.
bool CloseWindow(const std::string& display, const std::string& window_id);

// An X server of its own, on the first free display, ended with this.
class Xvfb {
 public:
  // `extra` goes on Xvfb's command line (e.g. "-br", a black root window).
  explicit Xvfb(const std::string& screen = "1024x768x24",
                const std::vector<std::string>& extra = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace veln::e2e
