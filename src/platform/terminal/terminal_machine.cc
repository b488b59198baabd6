#include "platform/terminal/terminal_machine.h"

#include <unistd.h>

namespace veln::terminal {

TerminalMachine::TerminalMachine(std::vector<std::string> args, int in_fd, int out_fd)
    : console_(in_fd, out_fd),
      keyboard_(console_, screen_, graphics_, kanji_),
      bell_(console_),
      process_(console_, std::move(args)) {}

bool TerminalMachine::Available() { return isatty(0) && isatty(1); }

Machine TerminalMachine::machine() {
  return Machine{screen_, graphics_, keyboard_, files_, process_, ports_, kanji_, bell_};
}

}  // namespace veln::terminal
