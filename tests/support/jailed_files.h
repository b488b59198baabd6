// Host files shut inside a few directories, for tests that type at random.
//
// A random key storm can type any data directory into the P command, ".\"
// or "\" included; through this wrapper every path outside the allowed
// directories is a drive that does not exist, so nothing is ever written
// elsewhere on the host. Every replace or append that succeeds is noted, so
// a test can look at each file the program wrote.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/forwarding_files.h"

namespace veln::test {

class JailedFiles : public ForwardingFiles {
 public:
  JailedFiles(Files& inner, std::vector<std::filesystem::path> roots);

  std::optional<std::filesystem::path> HostPath(std::string_view dos_path) override;
  bool FileExists(std::string_view dos_path) override;
  bool AnyFileMatches(std::string_view dos_pattern) override;
  bool DirectoryExists(std::string_view dos_path) override;
  std::optional<FileStamp> Stamp(std::string_view dos_path) override;
  using Files::ReadBinary;
  using Files::ReadText;
  std::string ReadText(std::string_view dos_path, std::size_t limit) override;
  std::string ReadBinary(std::string_view dos_path, std::size_t limit) override;
  using Files::Replace;
  void Replace(std::string_view dos_path, std::string_view bytes,
               const ReplaceOptions& options) override;
  using Files::AppendText;
  void AppendText(std::string_view dos_path, std::string_view bytes,
                  std::string_view permissions_from) override;
  void Delete(std::string_view dos_path) override;
  void RequireOneName(std::string_view dos_path, FileError::Op op) override;
  LockOutcome LockDirectory(std::string_view dos_dir, std::string_view what) override;

  // The bytes last written to each file, kept by the caller across programs:
  // reading a file back must give exactly those (a file read to its end).
  std::map<std::filesystem::path, std::string>* last_written = nullptr;
  std::vector<std::string> read_mismatches;
  // Called with the host path and the bytes of every text read and every
  // replace that succeeded.
  std::function<void(const std::filesystem::path&, std::string_view)> on_read, on_replace;

  // Host paths written since the last call, in order.
  std::vector<std::filesystem::path> TakeWritten();
  int writes = 0;    // replaces and appends that succeeded
  int failures = 0;  // file operations that threw
  int refused = 0;   // paths outside the directories

 private:
  bool Inside(const std::filesystem::path& p) const;
  std::filesystem::path Check(std::string_view dos_path, FileError::Op op);

  std::vector<std::filesystem::path> roots_;
  std::vector<std::filesystem::path> written_;
};

}  // namespace veln::test
