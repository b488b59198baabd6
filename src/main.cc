// veln: the address book on the real terminal.
#include <cstdio>

#ifdef VELN_HAVE_TERMINAL
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_machine.h"
#include "screen/guide.h"
#include "shell/startup.h"
#include "shell/state.h"

namespace {

// Builds the machine, runs the address book on it, and gives the terminal
// back however the program ends; what ended it is reported after that.
int RunOnTerminal(std::vector<std::string> args) {
  using namespace veln;
  if (!terminal::TerminalMachine::Available()) {
    std::fprintf(stderr, "veln: standard input and output must be a terminal\n");
    return 2;
  }
  terminal::TerminalMachine terminal(std::move(args));
  int code = 1;
  std::optional<FileError> file_error;
  std::string other_error;
  {
    State state(terminal.machine());
    try {
      terminal.Start();
      code = RunVeln(state);
    } catch (const FileError& e) {
      file_error = e;
      code = 1;
    } catch (const ConsoleClosed&) {
      code = 0;
    } catch (const std::exception& e) {
      other_error = e.what();
      code = 1;
    } catch (...) {
      other_error = "unexpected error";
      code = 1;
    }
  }
  terminal.Restore();
  if (file_error) {
    std::string text = terminal.ToTerminalText(DescribeFileError(*file_error));
    std::fprintf(stderr, "veln: %s\n", text.c_str());
  } else if (!other_error.empty()) {
    std::fprintf(stderr, "veln: %s\n", other_error.c_str());
  }
  return code;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef VELN_HAVE_TERMINAL
  return RunOnTerminal(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "veln: this build has no terminal console\n");
  return 2;
#endif
}
