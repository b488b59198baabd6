#include "store/config.h"

#include <algorithm>

#include "store/text_lines.h"

namespace veln {

namespace {

// The default lines, ended by the terminator entry, which is not written.
constexpr std::string_view kDefaultLines[] = {"[Veln_T]", "DATA=.\\", "FF"};
constexpr std::string_view kDataKey = "DATA=";

}  // namespace

std::string ConfigFileBytes(std::string_view data_directory) {
  std::string out = "[Veln_T]\r\n";
  out += kDataKey;
  out += data_directory;
  out += "\r\n\r\n";
  return out;
}

std::string DataDirectoryFromConfig(std::string_view bytes) {
  std::string value = ".\\";
  LineReader reader(bytes.substr(0, std::min(bytes.size(), kConfigReadLimit)), kConfigLineLimit);
  while (!reader.AtEnd()) {
    std::string line = reader.Next();
    if (line.compare(0, kDataKey.size(), kDataKey) != 0) continue;
    value = line.substr(kDataKey.size());
    // A value cut short still names a directory (one that no host can
    // have), never a file in the one before.
    if (reader.LastLineCut() && !value.ends_with('\\')) value += '\\';
  }
  return value;
}

std::string ReadOrMakeConfig(Files& files, const std::string& config_path) {
  // Read at once: the file is there at nearly every start.
  try {
    return DataDirectoryFromConfig(files.ReadText(config_path, kConfigReadLimit));
  } catch (const FileError&) {
    // A file that is there and cannot be read: the read's error is the report.
    if (files.FileExists(config_path)) throw;
  }
  // None there (or no ordinary file): the default one is made.
  std::string bytes;
  for (std::string_view line : kDefaultLines) {
    if (line == "FF") {
      bytes += "\r\n";
      break;
    }
    bytes += line;
    bytes += "\r\n";
  }
  ReplaceOptions options;
  options.first_configuration = true;
  files.Replace(config_path, bytes, options);
  return DataDirectoryFromConfig(bytes);
}

void OpenConfig(State& s) { s.DataDirectory = ReadOrMakeConfig(s.files(), s.ConfigPath); }

void WriteConfig(Files& files, const std::string& config_path, std::string_view data_directory) {
  files.Replace(config_path, ConfigFileBytes(data_directory));
}

}  // namespace veln
