// A Files that hands every operation to another one. Test decorators derive
// from it and override only the operations they watch or make fail.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace veln::test {

// Overrides see only calls made on the decorator itself. When the wrapped object calls one of its
// own operations, that call stays inside it and is neither watched nor made to fail.
class ForwardingFiles : public Files {
 public:
  // Keeps a reference and takes no ownership, so the wrapped Files must outlive this object.
  explicit ForwardingFiles(Files& inner) : inner_(inner) {}

  std::optional<std::filesystem::path> HostPath(std::string_view dos_path) override {
    return inner_.HostPath(dos_path);
  }
  bool FileExists(std::string_view dos_path) override { return inner_.FileExists(dos_path); }
  bool AnyFileMatches(std::string_view dos_pattern) override {
    return inner_.AnyFileMatches(dos_pattern);
  }
  bool DirectoryExists(std::string_view dos_path) override {
    return inner_.DirectoryExists(dos_path);
  }
  std::optional<FileStamp> Stamp(std::string_view dos_path) override {
    return inner_.Stamp(dos_path);
  }
  using Files::ReadBinary;
  using Files::ReadText;
  // Overriding one ReadText hides the base class's other overloads of that name; the
  // using-declaration keeps them callable. The same holds for ReadBinary, Replace and AppendText.
  std::string ReadText(std::string_view dos_path, std::size_t limit) override {
    return inner_.ReadText(dos_path, limit);
  }
  std::string ReadBinary(std::string_view dos_path, std::size_t limit) override {
    return inner_.ReadBinary(dos_path, limit);
  }
  using Files::Replace;
  void Replace(std::string_view dos_path, std::string_view bytes,
               const ReplaceOptions& options) override {
    inner_.Replace(dos_path, bytes, options);
  }
  using Files::AppendText;
  void AppendText(std::string_view dos_path, std::string_view bytes,
                  std::string_view permissions_from) override {
    inner_.AppendText(dos_path, bytes, permissions_from);
  }
  void Delete(std::string_view dos_path) override { inner_.Delete(dos_path); }
  void RequireOneName(std::string_view dos_path, FileError::Op op) override {
    inner_.RequireOneName(dos_path, op);
  }
  LockOutcome LockDirectory(std::string_view dos_dir, std::string_view what) override {
    return inner_.LockDirectory(dos_dir, what);
  }

 protected:
  // Lets a derived override reach the wrapped object for the real work. Calling the same operation
  // on itself instead would dispatch back to the override and recurse.
  Files& inner() { return inner_; }

 private:
  Files& inner_;
};

}  // namespace veln::test
