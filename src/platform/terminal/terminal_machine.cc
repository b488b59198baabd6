/*
 * Builds the keyboard, bell and process on one console, bundles them with the screen and other
 * devices as a Machine, and writes prefixed error messages through that same console.
 */
#include "platform/terminal/terminal_machine.h"

#include <unistd.h>

namespace veln::terminal {

TerminalMachine::TerminalMachine(std::vector<std::string> args, int in_fd, int out_fd)
    : console_(in_fd, out_fd),
      keyboard_(console_, screen_, graphics_, kanji_),
      bell_(console_),
      process_(console_, std::move(args)) {}

// Asks about descriptors 0 and 1, whatever descriptors the constructor is given.
bool TerminalMachine::Available() { return isatty(0) && isatty(1); }

void TerminalMachine::Report(std::string_view sjis_text) {
  std::string out;
  while (!sjis_text.empty()) {
    std::size_t end = sjis_text.find('\n');
    std::string_view line = sjis_text.substr(0, end);
    // A name in it may hold control bytes (a directory's name): shown, not sent.
    out += "veln: " + EscapeControls(console_.ToTerminalText(line), console_.charset()) + "\n";
    // The newline goes with its line: "a\nb" leaves "b", and a trailing newline adds no empty
    // "veln: " line.
    sjis_text.remove_prefix(end == std::string_view::npos ? sjis_text.size() : end + 1);
  }
  console_.WriteError(out);
}

Machine TerminalMachine::machine() {
  return Machine{screen_, graphics_, keyboard_, files_, process_, ports_, kanji_, bell_};
}

}  // namespace veln::terminal
