// The encrypted index files and the two whole-directory runs.
//
// An encrypted file lies beside its index file with the extension "COD":
// the 24-byte header "Veln Address Data File" CR LF, then the password's
// bytes and then the index file's bytes, each XOR the next byte of the key
// stream (key_stream.h), which restarts from the password's seed for every
// file. The file has no length field, terminator or padding.
//
// A source file is deleted only after its target has been written whole,
// flushed and renamed into place; a failed write stops the run with the
// file's name and leaves the source as it was.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

inline constexpr std::string_view kEncryptedHeader = "Veln Address Data File\r\n";

// The path with its last three characters replaced by "COD".
std::string EncryptedPath(std::string_view plain_path);

// The whole encrypted file for a plain file's bytes (already cut at 0x1A).
std::string EncipherIndexFile(std::string_view plain, std::string_view password, float seed);

enum class DecipherFault { kNone, kHeader, kPassword };
struct Deciphered {
  DecipherFault fault = DecipherFault::kNone;
  std::string plain;  // empty unless both checks passed
};
// Checks the header, then the password, and deciphers the body.
Deciphered DecipherIndexFile(std::string_view coded, std::string_view password, float seed);

// The runs over index files 0 to 8 of DataDirectory, one progress line per
// file at the cursor. Each refuses a password whose numeric reading is out
// of range before touching a file; the encryption run refuses a directory
// that already holds any of the nine encrypted files. Every stop ends the
// program after a key; on success they return.
void EncryptDirectory(State& s, std::string_view password);
void DecryptDirectory(State& s, std::string_view password);

}  // namespace veln
