// What the terminal can do: from the environment, from terminfo, and from
// the start-up probe that asks the terminal itself.
#pragma once

#include <optional>
#include <string>

#include "platform/terminal/charset.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace veln::terminal {

// The ambiguous width asked for in VELN_AMBIGUOUS_WIDTH ("1" or "2").
std::optional<int> AmbiguousWidthFromEnvironment();

// The width a cursor position report gives for the probe character written
// at column 1: column 2 means one column, column 3 two.
std::optional<int> WidthFromReport(int column);

// VELN_REPEAT: "1" uses REP whatever terminfo and the probe say, "0" never.
std::optional<bool> RepeatFromEnvironment();

// How long a lone ESC waits for the rest of a key's sequence: VELN_ESCAPE_MS
// (0 to 5000), else kRemoteEscapeMs over ssh (SSH_CONNECTION, SSH_CLIENT or
// SSH_TTY set: a sequence's bytes may arrive apart), else kLocalEscapeMs
// (a local terminal sends a sequence in one go, and ESC alone answers at once).
inline constexpr int kLocalEscapeMs = 50;
inline constexpr int kRemoteEscapeMs = 250;
int EscapeTimeoutFromEnvironment();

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

// What is known before the probe: the drawing options as far as the
// environment and terminfo tell them, and what is left to ask.
struct Capabilities {
  RenderOptions options;
  bool ask_width = false;
  bool ask_repeat = false;
};
// `known`: terminfo has an entry for the terminal (LoadTerminfo). Without
// one the terminal is taken to have colours, and to erase in its own
// colours (no bce), so the machine's black is written, not erased.
Capabilities ReadCapabilities(Charset charset, bool known);

// The bytes that take the terminal into the program's screen (alternate
// screen, keypad mode, no wrap, no cursor, bracketed paste where terminfo
// has BE and BD) and back out of it.
struct ScreenModes {
  std::string enter, leave;
};
ScreenModes ReadScreenModes();

// Terminfo's key strings for this terminal, as the machine's keys; the
// xterm forms are known to the decoder anyway.
void AddTerminfoKeys(KeyDecoder& decoder);

}  // namespace veln::terminal
