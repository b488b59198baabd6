// A tiny tmpfs that a test can fill to the last byte, to see what a full
// disk does. Mounting needs root; elsewhere available() is false and the
// test skips itself with a message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace veln::test {

class FullDisk {
 public:
  explicit FullDisk(std::size_t bytes = 256 * 1024);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool available() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }
  // Writes a filler file until the disk has no byte left.
  void Fill();

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace veln::test

// Skips the current test when no full disk can be had.
#define VELN_REQUIRE_FULL_DISK(disk) \
  if (!(disk).available()) GTEST_SKIP() << "no tmpfs for a full disk: " << (disk).why_not()
