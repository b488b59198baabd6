// The configuration file "VELN_T.INI" beside the program: three CR LF
// lines, "[Veln_T]", "DATA=" and the data directory, and an empty line.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

// The bytes of the file for a data directory.
std::string ConfigFileBytes(std::string_view data_directory);
// The data directory a file's bytes give: the rest of the last line that
// begins with "DATA=", or ".\" when there is none.
std::string DataDirectoryFromConfig(std::string_view bytes);

// Sets DataDirectory from the file at ConfigPath; where no ordinary file is
// there, the file is first written with the default setting (".\"), and
// that is the setting.
void OpenConfig(State& s);
// Replaces the file with the three lines of the current DataDirectory.
void WriteConfig(State& s);

}  // namespace veln
