// A Files that hands every operation to another one. Test decorators derive
// from it and override only the operations they watch or make fail.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace veln::test {

class ForwardingFiles : public Files {
 public:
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
  std::string ReadText(std::string_view dos_path) override { return inner_.ReadText(dos_path); }
  std::string ReadBinary(std::string_view dos_path) override {
    return inner_.ReadBinary(dos_path);
  }
  void Replace(std::string_view dos_path, std::string_view bytes) override {
    inner_.Replace(dos_path, bytes);
  }
  void AppendText(std::string_view dos_path, std::string_view bytes) override {
    inner_.AppendText(dos_path, bytes);
  }
  void Delete(std::string_view dos_path) override { inner_.Delete(dos_path); }

 protected:
  Files& inner() { return inner_; }

 private:
  Files& inner_;
};

}  // namespace veln::test
