#include "platform/terminal/process.h"

#include <signal.h>
#include <unistd.h>

#include "platform/host/host_process.h"
#include "platform/host/session.h"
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

void TerminalProcess::RunCommandInterpreter() {
  const std::string shell = session::UserShell();
  const std::string note =
      "veln: " + EscapeControls(shell, console_.charset()) +
      console_.ToTerminalText(sjis::Lit(" を起動できません。/bin/sh を起動します。")) + "\n";
  console_.Suspend();
  // A name without a slash is looked up along PATH as a shell looks up a
  // command (never taken from the current directory unless PATH says so).
  session::RunInterpreter({shell}, note, {"/bin/sh"});
  {
    // A shell that died without handing the terminal back leaves us in the
    // background; take the foreground again.
    session::Ignoring background_write(SIGTTOU);
    tcsetpgrp(0, getpgrp());
  }
  console_.Resume();
}

void TerminalProcess::ProtectMemory() { session::ProtectMemory(); }

}  // namespace veln::terminal
