#include "platform/terminal/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/sjis.h"

namespace veln::terminal {

std::string DosPathOf(std::string_view host) {
  std::string with_backslashes(host);
  for (char& c : with_backslashes)
    if (c == '/') c = '\\';
  if (auto s = sjis::FromUtf8(with_backslashes)) return *s;
  return with_backslashes;
}

std::string CommandTailOf(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    auto s = sjis::FromUtf8(args[i]);
    out += s ? *s : args[i];
  }
  return out;
}

std::string TerminalProcess::ProgramPath() {
  // VELN_PROGRAM_DIR names the directory that holds VELN_T.INI instead of
  // the program's own (tests, and installs where that is read-only).
  if (const char* dir = std::getenv("VELN_PROGRAM_DIR"); dir && *dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return DosPathOf(d + "/veln");
  }
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "veln";
  return DosPathOf(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::string TerminalProcess::CommandTail() { return CommandTailOf(args_); }

void TerminalProcess::RunCommandInterpreter() {
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  console_.Suspend();
  // While the interpreter has the terminal, its keys are not ours.
  struct sigaction ignore {
  }, old_int{}, old_quit{}, old_tstp{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigaction(SIGTSTP, &ignore, &old_tstp);
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGPIPE})
      signal(sig, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    if (std::strcmp(shell, "/bin/sh") != 0) execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A shell that died without handing the terminal back leaves us in the
  // background; take the foreground again.
  struct sigaction old_ttou {};
  sigaction(SIGTTOU, &ignore, &old_ttou);
  tcsetpgrp(0, getpgrp());
  sigaction(SIGTTOU, &old_ttou, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGTSTP, &old_tstp, nullptr);
  console_.Resume();
}

}  // namespace veln::terminal
