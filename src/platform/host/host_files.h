// The machine's DOS files on the host.
//
// DOS names are Shift-JIS bytes. A DOS path becomes a host path by decoding
// Shift-JIS, taking "\" (and "/") as separators, and mapping a drive "X:" to
// the directory in the environment variable VELN_DRIVE_X; a drive without
// one does not exist. A trail byte 0x5C is part of its character, never a
// separator. Existing names are found case-insensitively, as DOS found
// them; a new file gets the name as the program spells it. Names that begin
// with "." are hidden files and never found by a search.
//
// Every file that is replaced is written to a temporary file in the same
// directory, flushed and renamed over the old one, keeping its permissions:
// a full disk or a failed write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace veln {

class HostFiles : public Files {
 public:
  // `drive` gives the host directory of a drive letter ('A'-'Z'), or nullopt.
  using DriveMap = std::function<std::optional<std::filesystem::path>(char)>;
  HostFiles();  // drives from the environment
  explicit HostFiles(DriveMap drives);

  std::optional<std::filesystem::path> HostPath(std::string_view dos_path) override;
  bool FileExists(std::string_view dos_path) override;
  bool AnyFileMatches(std::string_view dos_pattern) override;
  bool DirectoryExists(std::string_view dos_path) override;
  std::string ReadText(std::string_view dos_path) override;
  std::string ReadBinary(std::string_view dos_path) override;
  void Replace(std::string_view dos_path, std::string_view bytes) override;
  void AppendText(std::string_view dos_path, std::string_view bytes) override;
  void Delete(std::string_view dos_path) override;

 private:
  std::filesystem::path Resolve(std::string_view dos_path, FileError::Op op);
  DriveMap drives_;
};

}  // namespace veln
