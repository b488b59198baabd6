// The machine's process on the terminal: the program's own path, its
// command tail, and the handover of the terminal to a command interpreter
// and back: $SHELL (a name without a slash looked up along PATH), else or
// when that cannot be run /bin/sh, after a message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_process.h"
#include "platform/machine.h"
#include "platform/terminal/console.h"

namespace veln::terminal {

class TerminalProcess : public Process {
 public:
  TerminalProcess(Console& console, std::vector<std::string> args)
      : console_(console), args_(std::move(args)) {}
  // VELN_PROGRAM_DIR, when set, names the directory the program is in.
  std::string ProgramPath() override;
  std::string CommandTail() override;
  void RunCommandInterpreter() override;
  std::string ProgramName() override { return "veln"; }
  // Undumpable (PR_SET_DUMPABLE 0: no core, no ptrace or /proc/PID/mem by
  // the user's other processes) and a core size limit of 0.
  void ProtectMemory() override;

 private:
  Console& console_;
  std::vector<std::string> args_;  // argv[1..]
};

}  // namespace veln::terminal
