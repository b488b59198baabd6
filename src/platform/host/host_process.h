// What every backend's Process says of the running program: its path as
// the address book sees it (in the directory that holds VELN_T.INI, see
// config_home.h) and its command tail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veln {

// A host path (UTF-8) as a DOS path in Shift-JIS with backslashes.
std::string DosPathOf(std::string_view host_path);
// The arguments joined by single blanks, in Shift-JIS where they convert.
std::string CommandTailOf(const std::vector<std::string>& args);
// The program's path for Process::ProgramPath: in the directory that holds
// VELN_T.INI (VELN_PROGRAM_DIR, beside the program, or ~/.config/veln).
std::string ProgramDosPath();

}  // namespace veln
