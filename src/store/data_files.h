// The names of the files in a data directory, and the one way their paths
// are made: the directory (which ends with "\") immediately followed by the
// bare name. Pure, like the index file's format.
#pragma once

#include <string>
#include <string_view>

namespace veln {

// A card cut and not pasted when the console closed: its six fields, a CR
// LF after each.
inline constexpr std::string_view kCutCardFile = "VELN_CUT.DAT";
// The address text that every index file's export appends to.
inline constexpr std::string_view kAddressTextFile = "JYUSHO.TXT";
// The extension of an encrypted index file, and the files it gives (the
// names are compared without regard to case).
inline constexpr std::string_view kEncryptedExtension = "COD";
inline constexpr std::string_view kEncryptedFilePattern = "*.COD";

// The path of the file `name` in the data directory `dir`.
std::string DataFilePath(std::string_view dir, std::string_view name);
// The path of index file n (0-8) in `dir`.
std::string IndexFilePathIn(std::string_view dir, int n);
// A file beside an index file: its path (or name) with the last three
// characters (the extension) replaced.
std::string SiblingPath(std::string_view index_file_path, std::string_view extension);
// The encrypted file of an index file, by path or by name: "ADRS_J2.COD".
std::string EncryptedSibling(std::string_view index_file);

}  // namespace veln
