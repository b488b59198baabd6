// DOS files on the host.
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
#include <stdexcept>
#include <string>
#include <string_view>

namespace veln {

struct FileError : std::runtime_error {
  enum class Op { kRead, kWrite, kCreate, kDelete, kFind };
  FileError(Op op, std::string dos_path, int error);
  Op op;
  std::string dos_path;  // Shift-JIS, as the program named it
  int error;             // errno
};

class Files {
 public:
  virtual ~Files() = default;
  // nullopt when the path names a drive that does not exist or cannot be decoded.
  virtual std::optional<std::filesystem::path> HostPath(std::string_view dos_path) = 0;
  // An ordinary file (not a directory, not hidden) by exactly that name.
  virtual bool FileExists(std::string_view dos_path) = 0;
  // An ordinary file matching the pattern; "*" and "?" in the last component.
  virtual bool AnyFileMatches(std::string_view dos_pattern) = 0;
  virtual bool DirectoryExists(std::string_view dos_path) = 0;
  // The whole file up to its physical end or its first byte 0x1A.
  virtual std::string ReadText(std::string_view dos_path) = 0;
  virtual std::string ReadBinary(std::string_view dos_path) = 0;
  // Creates or replaces the file with exactly these bytes.
  virtual void Replace(std::string_view dos_path, std::string_view bytes) = 0;
  // Appends, starting at the end or at the first 0x1A within the last 128
  // bytes, which is overwritten. Creates a missing file.
  virtual void AppendText(std::string_view dos_path, std::string_view bytes) = 0;
  virtual void Delete(std::string_view dos_path) = 0;
};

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

// Case-insensitive DOS wildcard match of one name ("*" any run, "?" one byte).
bool DosNameMatches(std::string_view pattern, std::string_view name);

}  // namespace veln
