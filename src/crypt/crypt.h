// The whole-directory encryption and decryption runs of "/E" and "/D".
#pragma once

#include "book/state.h"

namespace veln {

// Each announces itself at the cursor, asks for the password, converts the
// nine index files of the data directory, and ends the program.
[[noreturn]] void EncryptionRun(State& s);
[[noreturn]] void DecryptionRun(State& s);

}  // namespace veln
