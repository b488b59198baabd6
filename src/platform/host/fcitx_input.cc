/*
 * Queries and switches the input method by running a helper program once per call. Run looks for
 * the program, starts it with its output on a pipe, collects that output and then reaps the child.
 * ReadMode turns the printed number into a mode, while SetMode ignores whether the run succeeded.
 */
#include "platform/host/fcitx_input.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace veln {

namespace {

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  std::size_t start = 0;
  // An empty entry means the current directory. The <= lets a trailing colon count: "/bin:" yields
  // "/bin", then "" at start 5.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> Fcitx5Input::Run(const char* argument) {
  if (missing_) return std::nullopt;
  if (!OnPath(program_)) {
    missing_ = true;
    return std::nullopt;
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copy on descriptor 1 loses close-on-exec, while both original pipe ends close in the
  // child.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {program_.data()};
  std::string arg = argument ? argument : "";
  if (argument) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end open, read would never see the end of the output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string output;
  char buf[256];
  // A stuck input method must not hang the address book: give it a second.
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    // The limit applies to each wait, so it starts again after every piece of output.
    int ready = poll(&p, 1, 1000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed after the timeout has not exited normally, so its partial output is dropped
  // here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::optional<int> Fcitx5Input::ReadMode() {
  auto out = Run(nullptr);
  if (!out) return std::nullopt;
  // 0: no input method runs; 1: it is off; 2: it is on.
  int state = std::atoi(out->c_str());
  if (state == 1) return 1;
  if (state == 2) return 2;
  return std::nullopt;
}

// Only bit 0x02 decides: 2 switches on, 1 switches off, so a value from ReadMode can be handed
// back to restore that state.
void Fcitx5Input::SetMode(int mode) { Run((mode & 0x02) ? "-o" : "-c"); }

}  // namespace veln
