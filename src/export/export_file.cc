/*
 * Runs an export's write, reports the outcome on the guide rows, and derives its path and options
 * from the index file.
 */
#include "export/export_file.h"

#include <algorithm>
#include <string>

#include "export/export.h"
#include "platform/files.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "store/index_file.h"

namespace veln {

bool WriteExportFile(State& s, const std::function<void()>& write, std::string_view message) {
  try {
    write();
  } catch (const FileError& e) {
    ReportFileError(s, e);
    return false;
  }
  TextScreen& scr = s.screen();
  scr.SetColour(6, 0);
  scr.Locate(24, 3);
  scr.Write(message);
  // Blanked after the message, since 79 bytes from column 3 run onto row 25.
  scr.SetColour(0, 0);
  scr.Locate(25, 1);
  scr.Write(std::string(kColumns, ' '));
  WaitAnyKey(s);
  return true;
}

ReplaceOptions ExportOptions(const State& s) {
  ReplaceOptions options;
  options.links = ReplaceOptions::Links::kReplaceLink;
  options.permissions_from = s.IndexFilePath;
  return options;
}

std::string ExportFilePath(std::string_view index_file_path, std::string_view extension) {
  return SiblingPath(index_file_path, extension);
}

std::string ExportFileName(std::string_view path) {
  constexpr std::size_t kNameLength = 11;
  // The min keeps a shorter path whole; D:\ADRS_J2.CSV has 14 characters, so the name starts at 3.
  return std::string(path.substr(path.size() - std::min(kNameLength, path.size())));
}

}  // namespace veln
