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

// The input method (fcitx5-remote), first looked up and run only once the
// first frame is out: finding and running its program takes longer than
// the whole first screen. A switch asked for before then (the start's
// "off") is kept and made when the first frame has been drawn, before the
// first key is read; until then the mode reads as the one last asked for
// (off at first).
class TerminalKanji : public KanjiInput {
 public:
  std::optional<int> ReadMode() override {
    if (!live_) return pending_.value_or(1) & 0x7FFF;
    return system_.ReadMode();
  }
  void SetMode(int mode) override {
    if (!live_) {
      pending_ = mode;
      return;
    }
    system_.SetMode(mode);
  }
  // The first frame is out: from now on the input method is asked.
  void GoLive() {
    if (live_) return;
    live_ = true;
    if (pending_ && system_.ReadMode()) system_.SetMode(*pending_);
  }

 private:
  Fcitx5Input system_;
  bool live_ = false;
  std::optional<int> pending_;
};

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(Console& console, const TextScreen& screen, const GraphicsPlane& graphics,
                   TerminalKanji& kanji)
      : console_(console), screen_(screen), graphics_(graphics), kanji_(kanji) {}
  std::optional<std::string> Poll() override {
    FirstFrame();
    return console_.PollKey(screen_, graphics_);
  }
  std::string Wait() override {
    FirstFrame();
    return console_.WaitKey(screen_, graphics_);
  }
  void Present() override {
    FirstFrame();
    console_.Draw(screen_, graphics_);  // nothing to send when just drawn
  }
  void SetSecret(bool secret) override { console_.SetSecret(secret); }
  void AcceptPastes(bool accept) override { console_.AcceptPastes(accept); }

 private:
  // The first frame is drawn before anything else is done for a key.
  void FirstFrame() {
    if (first_frame_drawn_) return;
    console_.Draw(screen_, graphics_);
    kanji_.GoLive();
    first_frame_drawn_ = true;
  }

  Console& console_;
  const TextScreen& screen_;
  const GraphicsPlane& graphics_;
  TerminalKanji& kanji_;
  bool first_frame_drawn_ = false;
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
  TerminalKanji kanji_;
};

}  // namespace veln::terminal
