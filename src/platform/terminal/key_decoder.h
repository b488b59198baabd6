// Turns the bytes a terminal sends into the machine's key values.
//
// A pure class: it is fed bytes together with the time they arrived and
// asked for keys; it never reads a clock or a file descriptor, so the ESC
// time-out is tested by telling it the time. Function, cursor and editing
// keys become 0x00 plus their PC-98 extended code; typed text becomes
// Shift-JIS (one character per key); control bytes pass as they are, so
// CTRL+C, CTRL+S, CTRL+Q and CTRL+Z reach the program. A character that
// Shift-JIS cannot hold comes out as kUnencodable (the console beeps).
// Cursor position reports (the answer to CSI 6n) come out as kCursorReport.
// A bracketed paste (CSI 200 ~ ... CSI 201 ~) comes out as one kPaste: its
// text in Shift-JIS, line ends and other control characters left out (so
// nothing in it acts as a key), 0x7F for each character Shift-JIS cannot
// hold.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/charset.h"

namespace veln::terminal {

struct KeyEvent {
  enum class Kind { kKey, kUnencodable, kCursorReport, kPaste };
  Kind kind = Kind::kKey;
  std::string value;  // kKey: the machine's key value; kPaste: the text
  int row = 0;        // kCursorReport: the reported position
  int column = 0;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyDecoder {
 public:
  using Millis = std::int64_t;
  // How long a lone ESC waits for the rest of an escape sequence, unless
  // SetEscapeTimeout says otherwise.
  static constexpr Millis kEscTimeout = 50;
  // How long a paste may pause before it is taken as ended without its
  // end marker.
  static constexpr Millis kPasteTimeout = 2000;
  // The bytes of a paste kept; a longer one fits no field anyway.
  static constexpr std::size_t kPasteLimit = 4096;

  explicit KeyDecoder(Charset charset = Charset::kUtf8) : charset_(charset) {}

  // A sequence this terminal sends (from terminfo) and the key value it
  // stands for; these win over the xterm forms understood anyway.
  void AddSequence(std::string sequence, std::string value);
  // The terminal's erase character (termios VERASE), read as BS.
  void SetEraseByte(unsigned char b) { erase_ = b; }
  void SetEscapeTimeout(Millis ms) { esc_timeout_ = ms; }
  Millis escape_timeout() const { return esc_timeout_; }

  void Add(std::string_view bytes, Millis now);
  // Gives up waiting for the rest of a sequence begun before now - time-out.
  void Timeout(Millis now);
  // When Timeout should next be called, if bytes are waiting.
  std::optional<Millis> Deadline() const;

  std::optional<KeyEvent> Next();
  bool HasEvent() const { return !events_.empty(); }

 private:
  enum class Step { kDone, kNeedMore };
  // The longest of terminfo's strings that `pending_` begins with, and
  // whether a longer one begins with all of `pending_`.
  struct Known {
    std::size_t length = 0;
    const std::string* value = nullptr;
    bool longer = false;
  };
  void Process(bool give_up);
  Step DecodeEscape(bool give_up);
  Step DecodeText(bool give_up);
  // Inside a paste: its text up to the end marker.
  Step DecodePaste(bool give_up);
  void TakePasted(std::string_view bytes);
  void EndPaste();
  Known MatchKnown() const;
  // The key value (if any) of the first `length` bytes, which are used up.
  Step Take(std::size_t length, std::string_view value);
  Step LoneEsc() { return Take(1, "\x1B"); }
  // A CSI or SS3 sequence, complete, without its ESC and introducer.
  void Sequence(char introducer, std::string_view params, char final_byte);
  void Key(std::string value) {
    events_.push_back(KeyEvent{KeyEvent::Kind::kKey, std::move(value)});
  }
  void Unencodable() { events_.push_back(KeyEvent{KeyEvent::Kind::kUnencodable, {}}); }

  Charset charset_;
  std::map<std::string, std::string, std::less<>> sequences_;
  unsigned char erase_ = 0x7F;
  Millis esc_timeout_ = kEscTimeout;
  std::string pending_;
  Millis pending_since_ = 0;
  std::deque<KeyEvent> events_;
  bool in_paste_ = false;
  std::string pasted_;      // the paste's bytes so far, as the terminal sent them
  bool paste_cut_ = false;  // more came than kPasteLimit
  Millis paste_since_ = 0;  // the last bytes of the paste came then
};

// The PC-98 key value of a CSI or SS3 sequence's final byte and parameters
// (xterm's forms); empty when the sequence means no key. Exposed for tests.
std::string XtermKeyValue(char introducer, std::string_view params, char final_byte);

}  // namespace veln::terminal
