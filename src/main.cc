// veln: the address book on the real terminal. The composition root: the
// terminal machine, the State, the run, and the report once the terminal
// is given back.
#include <cstdio>
#include <string>
#include <vector>

#include "book/state.h"
#include "platform/host/session.h"
#include "platform/terminal/terminal_machine.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace veln;
  if (!terminal::TerminalMachine::Available()) {
    std::fprintf(stderr, "veln: standard input and output must be a terminal\n");
    return 2;
  }
  terminal::TerminalMachine terminal(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  RunOutcome outcome;
  {
    State state(terminal.machine());
    outcome = RunVelnCaught(state, [&] { terminal.Start(); });
  }
  terminal.Restore();
  if (!outcome.report.empty()) terminal.Report(outcome.report);
  return session::ExitStatus(outcome.code, !outcome.report.empty());
}
