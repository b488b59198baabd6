// The real terminal: raw mode, the alternate screen, the start-up probe,
// signals, resizing, and the machine's keyboard, bell and command
// interpreter on top of it.
//
// The console owns the terminal from Start until Restore (also run by the
// destructor, and by the handlers of fatal signals), so the terminal is
// given back in its own mode on every way out. SIGHUP, SIGTERM and SIGINT
// close the console: the next wait for a key throws ConsoleClosed. A
// terminal smaller than 80x25 shows a notice instead of the screen, and
// keys typed meanwhile are dropped. VELN_KEY_LOG names a file that gets
// every key value handed to the program, in hex, one a line (a diagnostic,
// and how the end-to-end tests see what the program received).
#pragma once

#include <termios.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace veln::terminal {

// The charset of the locale's terminal text (LC_CTYPE must be set).
Charset LocaleCharset();

// The ambiguous width asked for in VELN_AMBIGUOUS_WIDTH ("1" or "2").
std::optional<int> AmbiguousWidthFromEnvironment();

// The width a cursor position report gives for the probe character written
// at column 1: column 2 means one column, column 3 two.
std::optional<int> WidthFromReport(int column);

// VELN_REPEAT: "1" uses REP whatever terminfo and the probe say, "0" never.
std::optional<bool> RepeatFromEnvironment();

// The start-up probe: questions written in one go, each answered by a
// cursor position report, in order. The width question writes ▽ at row 2,
// column 1 and asks where the cursor went. The repeat question writes a
// blank at row 3, column 1, has it repeated 8 times (REP, CSI 8 b) and asks
// again: only a terminal that repeats is at column 10; one that drops the
// sequence is at column 2, one that shows it as text ("8b", "[8b", "^[[8b")
// at column 7 at most. Whatever the probe printed is erased by the first
// frame, which clears the screen.
class StartupProbe {
 public:
  StartupProbe(bool width, bool repeat) : width_asked_(width), repeat_asked_(repeat) {}

  bool asks_width() const { return width_asked_; }
  bool asks_repeat() const { return repeat_asked_; }
  std::string Question() const;
  // The next report, as the terminal sent it.
  void Take(int row, int column);
  bool Answered() const { return reports_ == (width_asked_ ? 1 : 0) + (repeat_asked_ ? 1 : 0); }
  // What the reports so far showed: width 1 and no REP unless proven.
  int width() const { return width_; }
  bool repeats() const { return repeats_; }

 private:
  bool width_asked_, repeat_asked_;
  int reports_ = 0;
  int width_ = 1;
  bool repeats_ = false;
};

class Console {
 public:
  Console(int in_fd, int out_fd);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Takes the terminal: raw mode, alternate screen, probe. Throws
  // std::runtime_error when the input is not a terminal.
  void Start();
  // Gives it back; harmless when not started.
  void Restore();
  // The handover to a command interpreter and back.
  void Suspend();
  void Resume();

  // Keys, as Keyboard::Wait and Poll deliver them; the screen is drawn first.
  std::string WaitKey(const TextScreen& screen, const GraphicsPlane& graphics);
  std::optional<std::string> PollKey(const TextScreen& screen, const GraphicsPlane& graphics);
  void Ring();
  void Draw(const TextScreen& screen, const GraphicsPlane& graphics);

  int ambiguous_width() const { return renderer_.options().ambiguous_width; }
  Charset charset() const { return charset_; }
  // A Shift-JIS text in the terminal's charset (for reports after Restore).
  std::string ToTerminalText(std::string_view sjis_text) const;

 private:
  void Write(std::string_view bytes);
  void ReadInput(int timeout_ms);
  void HandleSignals();
  // Raw mode from the saved terminal settings: bytes as they come, one at a time.
  void EnterRawMode();
  void CheckSize();
  void ShowSizeNotice();
  std::optional<std::string> NextKey();
  void StartProbe(bool width, bool repeat);
  void FinishProbe();
  void TakeLateReport(const KeyEvent& report);
  void LoadKeys();

  int in_;
  int out_;
  Charset charset_;
  bool started_ = false;
  bool suspended_ = false;
  bool too_small_ = false;
  int rows_ = 0, columns_ = 0;
  std::optional<StartupProbe> probe_;  // its answers are awaited
  // Timed out before the repeat answer came: a late one still turns REP on.
  std::optional<StartupProbe> late_probe_;
  std::int64_t probe_deadline_ = 0;  // milliseconds, steady clock
  RenderOptions render_options_;
  termios saved_{};
  std::string enter_, leave_;
  KeyDecoder decoder_;
  Renderer renderer_;
  std::deque<KeyEvent> events_;
  int key_log_ = -1;  // VELN_KEY_LOG: every key value delivered, in hex, one a line
  const TextScreen* last_screen_ = nullptr;
  const GraphicsPlane* last_graphics_ = nullptr;
};

class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(Console& console, const TextScreen& screen, const GraphicsPlane& graphics)
      : console_(console), screen_(screen), graphics_(graphics) {}
  std::optional<std::string> Poll() override { return console_.PollKey(screen_, graphics_); }
  std::string Wait() override { return console_.WaitKey(screen_, graphics_); }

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

class TerminalProcess : public Process {
 public:
  TerminalProcess(Console& console, std::vector<std::string> args)
      : console_(console), args_(std::move(args)) {}
  std::string ProgramPath() override;
  std::string CommandTail() override;
  void RunCommandInterpreter() override;

 private:
  Console& console_;
  std::vector<std::string> args_;  // argv[1..]
};

// A host path (UTF-8) as a DOS path in Shift-JIS with backslashes.
std::string DosPathOf(std::string_view host_path);
// The arguments joined by single blanks, in Shift-JIS where they convert.
std::string CommandTailOf(const std::vector<std::string>& args);

}  // namespace veln::terminal
