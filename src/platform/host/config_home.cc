/*
 * Picks the configuration directory from a ConfigPlace, a snapshot of the environment and the
 * running program's path. The choice itself reads nothing but that snapshot, so the same place
 * gives the same answer at the path query and at the first write. Disk changes are left to
 * MakeConfigDirectory.
 */
#include "platform/host/config_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace veln {

namespace {

std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool IsSystemProgramDirectory(std::string_view dir) {
  for (std::string_view system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games",
                                  "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"})
    if (dir == system) return true;
  return false;
}

std::string ConfigDirectoryOf(const ConfigPlace& place) {
  if (!place.program_dir_env.empty()) return WithoutTrailingSlashes(place.program_dir_env);
  std::string own = WithoutTrailingSlashes(place.program_dir);
  // The system list is matched as exact text, so trailing slashes must be gone by now: /usr/bin/
  // would not match.
  if (place.program_dir_writable && !IsSystemProgramDirectory(own)) return own;
  // The base directory must be absolute; a relative one is ignored.
  if (!place.xdg_config_home.empty() && place.xdg_config_home.front() == '/')
    return WithoutTrailingSlashes(place.xdg_config_home) + "/veln";
  if (!place.home.empty() && place.home.front() == '/') {
    std::string home = WithoutTrailingSlashes(place.home);
    // A home of / becomes empty here, giving /.config/veln and not //.config/veln.
    return (home == "/" ? "" : home) + "/.config/veln";
  }
  // Nowhere else to go: beside the program, where creating the file fails
  // with its name.
  return own;
}

ConfigPlace ThisProcessConfigPlace() {
  ConfigPlace place;
  place.program_dir_env = Env("VELN_PROGRAM_DIR");
  place.xdg_config_home = Env("XDG_CONFIG_HOME");
  place.home = Env("HOME");
  // The directory it names is the place, whatever the program's own is.
  if (!place.program_dir_env.empty()) return place;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    // readlink adds no terminating zero, so n sets the length.
    place.program_path.assign(buf, static_cast<std::size_t>(n));
    std::size_t slash = place.program_path.rfind('/');
    // For /veln the slash is at 0 and the prefix would be empty, hence the explicit root.
    place.program_dir = slash == 0 ? "/" : place.program_path.substr(0, slash);
    place.program_dir_writable = access(place.program_dir.c_str(), W_OK) == 0;
  }
  return place;
}

std::string ConfigProgramPathOf(const ConfigPlace& place) {
  std::string dir = ConfigDirectoryOf(place);
  if (dir.empty()) return "veln";
  // With VELN_PROGRAM_DIR set, program_path may be empty, so the path is built from dir instead.
  if (place.program_dir_env.empty() && dir == place.program_dir) return place.program_path;
  return (dir == "/" ? "" : dir) + "/veln";
}

std::string ConfigProgramPath() { return ConfigProgramPathOf(ThisProcessConfigPlace()); }

void MakeChosenConfigDirectory(const ConfigPlace& place, const std::string& dir) {
  if (!place.program_dir_env.empty()) return;
  const std::string chosen = ConfigDirectoryOf(place);
  if (chosen.empty() || chosen == place.program_dir) return;
  if (chosen == WithoutTrailingSlashes(dir)) MakeConfigDirectory(chosen);
}

bool MakeConfigDirectory(const std::string& dir) {
  // Starting at 1 skips a leading slash: /a/b makes /a, then /a/b. EEXIST may also mean a plain
  // file, which the closing stat turns into false; an empty dir skips the loop and fails there
  // too.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace veln
