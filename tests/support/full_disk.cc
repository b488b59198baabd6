/*
 * Mounts a size-limited tmpfs on a fresh temporary directory. A constructor step that fails leaves
 * mounted_ false and its reason in why_not_; the destructor copes with either outcome.
 */
#include "support/full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace veln::test {

namespace fs = std::filesystem;

FullDisk::FullDisk(std::size_t bytes) {
  std::string tmpl = (fs::temp_directory_path() / "veln-full-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    why_not_ = "mkdtemp failed";
    return;
  }
  path_ = tmpl;
  if (geteuid() != 0) {
    why_not_ = "not running as root";
    return;
  }
  std::string opts = "size=" + std::to_string(bytes) + ",mode=0777";
  if (mount("tmpfs", path_.c_str(), "tmpfs", 0, opts.c_str()) != 0) {
    why_not_ = std::string("mount failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

FullDisk::~FullDisk() {
  // Unmounting comes first, because a mount point cannot be removed. MNT_DETACH works even while
  // files there are open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void FullDisk::Fill() {
  int fd = open((path_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  std::vector<char> block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  // A whole block may no longer fit while single bytes still do.
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

}  // namespace veln::test
