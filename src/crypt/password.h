// The password of the encryption and decryption runs: typed on row 5,
// echoed as asterisks, checked, and masked.
//
// A password is 1 to 8 bytes, each a half-width digit or Latin letter;
// letter case is kept and matters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "book/state.h"
#include "crypt/secret.h"

namespace veln {

inline constexpr std::size_t kPasswordMaxBytes = 8;

// The column where the entry begins after the prompt on column 3.
inline constexpr int kPasswordColumn = 46;

// One line typed at the cursor: every character is echoed as "*", BS takes
// the last character back, RETURN ends the line and moves to the next row.
// The line never runs past the cursor's row. The keys are read as a secret
// (Keyboard::SetSecret): the backend logs none of them.
Secret ReadMaskedLine(State& s);

// The one input item of a typed line (a part of it): blanks and tabs
// before it dropped, a double-quoted item without its quotes, any other
// item up to the end of the line without trailing blanks. nullopt when more
// follows the item (a comma, or text after the closing quote): the line
// must be typed again.
std::optional<std::string_view> TakeInputItem(std::string_view line);

enum class PasswordFault { kNone, kLength, kCharacter };
// The length check first, then the characters from the first byte on.
PasswordFault CheckPassword(std::string_view item);

// Asks for the password and returns it; a password that breaks the rules
// ends the program after its message and a key. No copy of what was typed
// is left but the one returned.
Secret ReadPassword(State& s);

}  // namespace veln
