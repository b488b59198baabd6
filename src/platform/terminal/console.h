// The real terminal: the session that pumps keys in and frames out.
//
// The console owns the terminal from Start until Restore (also run by the
// destructor, and by the handlers of fatal signals), so the terminal is
// given back in its own mode on every way out. The session (host/session.h)
// decides which signals close the console: the next wait for a key then
// throws ConsoleClosed. A terminal smaller than 80x25 shows a notice
// instead of the screen, and keys typed meanwhile are dropped. Output never blocks the program for
// good: the terminal is written through a non-blocking descriptor of its
// own (opened once the first screen is out; that one goes out with
// O_NONBLOCK set around its write), and once the console is closed all
// writes together wait a quarter of a second at most for a terminal that
// stopped reading, so the save on a closing signal is never held up.
// Every key goes to the session's key log (VELN_KEY_LOG), a secret's
// masked. The bytes read from the terminal are cleared once decoded.
//
// The parts it is made of: signals.h (the signals and raw mode),
// capabilities.h (what the terminal can do, the start-up probe), charset.h
// (the terminal's text), key_decoder.h and renderer.h (keys in, frames out).
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/session.h"
#include "platform/machine.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/charset.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/renderer.h"

namespace veln::terminal {

// Text for the terminal with its control characters shown instead of
// acted on: C0 bytes and DEL as \xHH, and in UTF-8 the C1 controls
// (U+0080-U+009F) as \u00HH. Line ends are kept when `keep_newlines`.
std::string EscapeControls(std::string_view terminal_text, Charset charset,
                           bool keep_newlines = false);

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
  // Keys delivered while set are a secret: the key log gets "--" for each.
  void SetSecret(bool secret) {
    secret_ = secret;
    if (key_log_) key_log_->SetSecret(secret);
  }
  // A paste (bracketed, where the terminal has it) is delivered as one key
  // (keys::Paste) while set; otherwise it rings the bell once and gives no key.
  void AcceptPastes(bool accept) { pastes_ = accept; }

  int ambiguous_width() const { return renderer_.options().ambiguous_width; }
  Charset charset() const { return charset_; }
  // A Shift-JIS text in the terminal's charset (for reports after Restore).
  std::string ToTerminalText(std::string_view sjis_text) const;
  // Bytes for standard error (after Restore): written as the screen is
  // when standard error is this terminal, so they never block for good
  // either.
  void WriteError(std::string_view bytes);

 private:
  void Write(std::string_view bytes);
  // One write without blocking; as write(2).
  ssize_t WriteSome(std::string_view bytes);
  void ReadInput(int timeout_ms);
  void HandleSignals();
  // Raw mode and the program's screen, at the start and on every return.
  void TakeTerminal();
  // The terminal's own mode and screen.
  void GiveBackTerminal();
  void CheckSize();
  void ShowSizeNotice();
  std::optional<std::string> NextKey();
  void LogKey(std::string_view value);
  // Terminfo's key strings into the decoder, once.
  void AddKeys();
  // The probe's questions, to go out with the first output.
  std::string StartProbe(bool width, bool repeat);
  // Reads the answers; true when they change how the screen is laid out
  // (the frame is then drawn again).
  bool FinishProbe();
  void TakeLateReport(const KeyEvent& report);

  int in_;
  int out_;
  // The terminal opened again, non-blocking (-1: O_NONBLOCK is set on out_
  // around each write instead).
  int out_write_ = -1;
  // Once the console is closed: when waiting for the terminal to read ends.
  std::int64_t closing_deadline_ = 0;
  CharsetChoice charset_choice_;  // its note goes to standard error at the start
  Charset charset_;
  bool started_ = false;
  bool keys_added_ = false;
  bool suspended_ = false;
  bool too_small_ = false;
  int rows_ = 0, columns_ = 0;
  // The terminal's modes and the probe's questions, written ahead of the
  // first output (the first frame): one write where there were two.
  std::string start_bytes_;
  std::optional<StartupProbe> probe_;  // its answers are awaited
  // Timed out before the repeat answer came: a late one still turns REP on.
  std::optional<StartupProbe> late_probe_;
  std::int64_t probe_deadline_ = 0;  // milliseconds, steady clock
  RenderOptions render_options_;
  termios saved_{};
  ScreenModes modes_;
  KeyDecoder decoder_;
  Renderer renderer_;
  std::deque<KeyEvent> events_;
  std::optional<session::KeyLog> key_log_;  // VELN_KEY_LOG, from Start
  bool secret_ = false;
  bool pastes_ = false;
  const TextScreen* last_screen_ = nullptr;
  const GraphicsPlane* last_graphics_ = nullptr;
};

}  // namespace veln::terminal
