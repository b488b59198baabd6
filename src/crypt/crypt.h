// The whole-directory encryption and decryption runs of "/E" and "/D".
#pragma once

#include "book/state.h"

namespace veln {

// Each announces itself at the cursor, asks for the password, converts the
// nine index files of the data directory, and ends the program. The
// process is kept from core dumps and from the user's other processes for
// the whole run (Process::ProtectMemory), and the password and all that is
// reckoned from it are cleared from memory once the files are converted.
[[noreturn]] void EncryptionRun(State& s);
[[noreturn]] void DecryptionRun(State& s);

}  // namespace veln
