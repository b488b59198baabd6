// Where the address book keeps VELN_T.INI on a host: the directory named by
// VELN_PROGRAM_DIR; else beside the program where the user can write the
// program's directory (a copy of build/veln in a directory of one's own);
// else, for an installed program (/usr/bin/veln), $XDG_CONFIG_HOME/veln,
// by default ~/.config/veln. The system's program directories (/usr/bin and
// the like) count as not writable even for root, so an installed program
// never puts its file among the system's programs.
#pragma once

#include <string>
#include <string_view>

namespace veln {

struct ConfigPlace {
  std::string program_dir_env;  // VELN_PROGRAM_DIR, "" when unset
  std::string program_path;     // the running program (host path)
  std::string program_dir;      // its directory
  bool program_dir_writable = false;
  std::string xdg_config_home;  // XDG_CONFIG_HOME, "" when unset
  std::string home;             // HOME, "" when unset
};

// The host directory that holds VELN_T.INI, without a trailing slash (but
// "/" for the root).
std::string ConfigDirectoryOf(const ConfigPlace& place);
// True for the system's own program directories (/usr/bin, /bin, ...).
bool IsSystemProgramDirectory(std::string_view dir);
// The place for this process: its environment and /proc/self/exe (not
// looked at when VELN_PROGRAM_DIR is set: program_path and program_dir
// stay empty).
ConfigPlace ThisProcessConfigPlace();
// The host path a backend gives as the program's path: the running
// program itself where VELN_T.INI is kept beside it, else "veln" in the
// directory that holds the file; "veln" alone when even the program's path
// is unknown. Only an answer: the directory is made where the configuration
// file is first written (MakeChosenConfigDirectory).
std::string ConfigProgramPathOf(const ConfigPlace& place);
std::string ConfigProgramPath();
// Creates the directory and its missing parents (mode 0700, as the XDG
// directories are made); false when it cannot be made.
bool MakeConfigDirectory(const std::string& dir);
// Makes `dir` as MakeConfigDirectory does where it is the place's
// directory and one the host chose (the XDG one); a directory named by
// VELN_PROGRAM_DIR or the program's own is never made. For the first write
// of the configuration file (ReplaceOptions::first_configuration).
void MakeChosenConfigDirectory(const ConfigPlace& place, const std::string& dir);

}  // namespace veln
