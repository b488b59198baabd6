// The configuration file "VELN_T.INI" beside the program: three CR LF
// lines, "[Veln_T]", "DATA=" and the data directory, and an empty line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "book/state.h"
#include "platform/files.h"

namespace veln {

// What counts of the file, whatever its size: its first 64 KiB, and of each
// line the first 1024 bytes.
inline constexpr std::size_t kConfigReadLimit = 64u << 10;
inline constexpr std::size_t kConfigLineLimit = 1024;

// The bytes of the file for a data directory.
std::string ConfigFileBytes(std::string_view data_directory);
// The data directory a file's bytes give: the rest of the last line that
// begins with "DATA=" (within what counts), or ".\" when there is none. A
// value longer than a line may be is cut, and ends with "\".
std::string DataDirectoryFromConfig(std::string_view bytes);

// The data directory the file at `config_path` names. Where no ordinary
// file is there, the file is first written with the default setting (".\")
// (ReplaceOptions::first_configuration: the host makes the directory it
// chose for it), and that is the setting. Throws FileError.
std::string ReadOrMakeConfig(Files& files, const std::string& config_path);
// The start: DataDirectory from the file at ConfigPath (ReadOrMakeConfig).
void OpenConfig(State& s);
// Replaces the file with the three lines naming `data_directory`.
void WriteConfig(Files& files, const std::string& config_path, std::string_view data_directory);

}  // namespace veln
