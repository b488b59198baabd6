#include "platform/terminal/process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host_process.h"
#include "platform/sjis.h"

namespace veln::terminal {

std::string TerminalProcess::ProgramPath() {
  // The address book looks for VELN_T.INI beside the program; the path
  // given here is in the directory that holds it (host/config_home.h),
  // which is the program's own unless VELN_PROGRAM_DIR names another or the
  // program is installed where its user cannot write.
  return ProgramDosPath();
}

std::string TerminalProcess::CommandTail() { return CommandTailOf(args_); }

namespace {

// A signal ignored for as long as this lives.
class Ignoring {
 public:
  explicit Ignoring(int sig) : sig_(sig) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(sig_, &ignore, &old_);
  }
  ~Ignoring() { sigaction(sig_, &old_, nullptr); }
  Ignoring(const Ignoring&) = delete;
  Ignoring& operator=(const Ignoring&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};

// Runs the interpreter and waits until it ends. A name without a slash is
// looked up along PATH as a shell looks up a command (never taken from the
// current directory unless PATH says so); one that cannot be run is
// followed by `note` on standard error and /bin/sh.
void RunShell(const std::string& shell, const std::string& note) {
  pid_t pid = fork();
  if (pid == 0) {
    // The interpreter starts with the signals as a login gives them (an
    // ignored signal would stay ignored across exec).
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGPIPE, SIGXFSZ})
      signal(sig, SIG_DFL);
    const char* name = shell.c_str();
    if (shell.find('/') != std::string::npos)
      execl(name, name, static_cast<char*>(nullptr));
    else
      execlp(name, name, static_cast<char*>(nullptr));
    if (shell != "/bin/sh") {
      ssize_t n = write(2, note.data(), note.size());
      (void)n;
      execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

void TerminalProcess::RunCommandInterpreter() {
  const char* from_environment = std::getenv("SHELL");
  const std::string shell = from_environment && *from_environment ? from_environment : "/bin/sh";
  const std::string note =
      "veln: " + EscapeControls(shell, console_.charset()) +
      console_.ToTerminalText(sjis::Lit(" を起動できません。/bin/sh を起動します。")) + "\n";
  console_.Suspend();
  {
    // While the interpreter has the terminal, its keys are not ours.
    Ignoring interrupt(SIGINT), quit(SIGQUIT), stop(SIGTSTP);
    RunShell(shell, note);
    // A shell that died without handing the terminal back leaves us in the
    // background; take the foreground again.
    Ignoring background_write(SIGTTOU);
    tcsetpgrp(0, getpgrp());
  }
  console_.Resume();
}

void TerminalProcess::ProtectMemory() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace veln::terminal
