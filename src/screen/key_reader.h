// Reading keys: every interactive screen takes its keys through ReadKey.
//
// A key is either a named key (function keys, cursor keys, RETURN, ESC and
// a few editing keys), reported in KeyName, or a character key, whose text
// (one byte, or two for a double-byte character) ReadKey returns.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"
#include "platform/key_values.h"

namespace veln {

// The key values (keys::kF1, keys::kReturn, ...) are the machine's: platform/key_values.h.

// The names of the arrow keys (full-width arrows, Shift-JIS).
inline constexpr std::string_view kUpName = "\x81\xAA", kDownName = "\x81\xAB",
                                  kLeftName = "\x81\xA9", kRightName = "\x81\xA8";

// The KeyName of a text pasted into the terminal (keys::Paste); ReadKey
// returns the pasted text. Only a line editor asks for pastes.
inline constexpr std::string_view kPasteName = "PASTE";

// The KeyName of a key value, or empty for a character or an unnamed key.
std::string_view NameOfKey(std::string_view value);

// Waits for one key; sets KeyName and returns the character text (or empty).
std::string ReadKey(State& s);

// Waits for any key and throws it away; KeyName is left as it was.
void WaitAnyKey(State& s);

// Waits for a key and hands it back at once: a message stays until the
// next key, which then acts as it would have without the message.
std::string PeekKey(State& s);
// Hands a key value back; the next ReadKey or WaitAnyKey takes it.
void UnreadKey(State& s, std::string value);

}  // namespace veln
