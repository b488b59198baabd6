// The machine's DOS files: the interface the address book calls, the error
// every file operation throws, and the DOS wildcard rule. The files on the
// host are platform/host/host_files.h.
//
// DOS names are Shift-JIS bytes; "\" (and "/") separate the components and
// "X:" names a drive.
#pragma once

#include <filesystem>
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


// Case-insensitive DOS wildcard match of one name ("*" any run, "?" one byte).
bool DosNameMatches(std::string_view pattern, std::string_view name);

}  // namespace veln
