// The machine on the real terminal, the twin of HeadlessMachine: the
// console with the screen, keyboard, bell and process on top of it, the
// files on the host, the ports and the input method.
//
// The program builds one, runs the address book on machine() between
// Start and Restore, and reports what ended it after Restore, in the
// terminal's charset (ToTerminalText).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/fcitx_input.h"
#include "platform/host/host_files.h"
#include "platform/machine.h"
#include "platform/terminal/console.h"
#include "platform/terminal/process.h"

namespace veln::terminal {

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(Console& console, const TextScreen& screen, const GraphicsPlane& graphics)
      : console_(console), screen_(screen), graphics_(graphics) {}
  std::optional<std::string> Poll() override { return console_.PollKey(screen_, graphics_); }
  std::string Wait() override { return console_.WaitKey(screen_, graphics_); }
  void SetSecret(bool secret) override { console_.SetSecret(secret); }
  void AcceptPastes(bool accept) override { console_.AcceptPastes(accept); }

 private:
  Console& console_;
  const TextScreen& screen_;
  const GraphicsPlane& graphics_;
};

class TerminalBell : public Bell {
 public:
  explicit TerminalBell(Console& console) : console_(console) {}
  void Ring() override { console_.Ring(); }

 private:
  Console& console_;
};

class TerminalMachine {
 public:
  // `args`: the program's arguments after its name (the command tail).
  explicit TerminalMachine(std::vector<std::string> args, int in_fd = 0, int out_fd = 1);
  TerminalMachine(const TerminalMachine&) = delete;
  TerminalMachine& operator=(const TerminalMachine&) = delete;

  // Standard input and output are both a terminal.
  static bool Available();

  Machine machine();
  // Takes the terminal; throws std::runtime_error when the input is not one.
  void Start() { console_.Start(); }
  // Gives it back in its own mode; harmless when not started.
  void Restore() { console_.Restore(); }
  // A Shift-JIS text in the terminal's charset (for reports after Restore).
  std::string ToTerminalText(std::string_view sjis_text) const {
    return console_.ToTerminalText(sjis_text);
  }
  // What ended the program (Shift-JIS, one line or more), on standard
  // error after Restore: each line led by "veln: ", in the terminal's
  // charset, control characters escaped (EscapeControls); never blocking
  // for good on a terminal that stopped reading.
  void Report(std::string_view sjis_text);

 private:
  Console console_;  // first in, last out: the rest talk to it
  TextScreen screen_;
  GraphicsPlane graphics_;
  HostFiles files_;
  PortBank ports_;
  TerminalKeyboard keyboard_;
  TerminalBell bell_;
  TerminalProcess process_;
  Fcitx5Input kanji_;
};

}  // namespace veln::terminal
