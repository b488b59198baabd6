// veln-window: the address book in a window of its own (SDL2), the same
// program as veln with the same switches. The composition root: the font,
// the window machine, the State, the run, and the report once the window
// is closed.
#include <cstdio>
#include <string>
#include <vector>

#include "book/state.h"
#include "platform/host/session.h"
#include "platform/sjis.h"
#include "platform/window/window_console.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace veln;
  window::Unifont font;
  if (auto e = window::LoadUnifont(font)) {
    std::fprintf(stderr, "veln-window: %s\n", e->c_str());
    return 1;
  }
  window::WindowMachine machine(font,
                                std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (auto e = machine.Open()) {
    std::fprintf(stderr, "veln-window: %s\n", e->c_str());
    return 1;
  }
  RunOutcome outcome;
  {
    State state(machine.machine());
    outcome = RunVelnCaught(state, [] {});
  }
  machine.Close();
  if (!outcome.report.empty())
    std::fprintf(stderr, "veln-window: %s\n", sjis::ToUtf8(outcome.report).c_str());
  return session::ExitStatus(outcome.code, !outcome.report.empty());
}
