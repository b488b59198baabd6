#include "platform/host/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/sjis.h"

namespace veln {

namespace fs = std::filesystem;

namespace {

int UmaskValue() {
  static int mask = [] {
    mode_t m = umask(0);
    umask(m);
    return static_cast<int>(m);
  }();
  return mask;
}

bool IsHidden(std::string_view name) { return !name.empty() && name[0] == '.'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper-cases the ASCII letters of a host (UTF-8) name; other bytes stay.
std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = Upper(c);
  return out;
}

std::vector<std::string> ListNames(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool IsOrdinaryFile(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && !IsHidden(p.filename().native());
}

void WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

std::string ReadAll(const fs::path& p, int* error) {
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return {};
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *error = EISDIR;
    return {};
  }
  // Read straight into the string, sized as the file says and grown if it
  // is longer by then: no buffer on the stack (64 kB of stack are 16 pages
  // to touch, with the stack probes the compiler puts in).
  std::string out;
  std::size_t size = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  out.resize(size + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == out.size()) out.resize(out.size() * 2);
    ssize_t n = read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      close(fd);
      return {};
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  close(fd);
  *error = 0;
  return out;
}

}  // namespace

HostFiles::HostFiles()
    : HostFiles([](char drive) -> std::optional<fs::path> {
        std::string var = std::string("VELN_DRIVE_") + drive;
        const char* v = std::getenv(var.c_str());
        if (!v || !*v) return std::nullopt;
        return fs::path(v);
      }) {}

HostFiles::HostFiles(DriveMap drives) : drives_(std::move(drives)) {}

std::optional<fs::path> HostFiles::HostPath(std::string_view dos) {
  fs::path base;
  std::size_t i = 0;
  bool absolute = false;
  if (dos.size() >= 2 && dos[1] == ':' &&
      ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'))) {
    auto root = drives_(Upper(dos[0]));
    if (!root) return std::nullopt;
    base = *root;
    i = 2;
    absolute = true;  // no per-drive current directory: "B:X" is "B:\X"
  }
  // Split into components on single-byte separators only.
  std::vector<std::string> parts;
  std::string cur;
  bool leading_separator = false;
  for (std::size_t start = i; i < dos.size();) {
    std::size_t n = sjis::CharBytes(dos, i);
    if (n == 1 && (dos[i] == '\\' || dos[i] == '/')) {
      if (i == start) leading_separator = true;
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.append(dos.substr(i, n));
    }
    i += n;
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  if (!absolute && leading_separator) base = "/";

  // A component that is not Shift-JIS text cannot be named on the host.
  std::vector<std::string> names;
  fs::path spelt = base;
  bool dots = false;
  for (const std::string& part : parts) {
    std::string name = sjis::ToUtf8(part);
    if (name.find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
    dots = dots || name == "." || name == "..";
    spelt /= name;
    names.push_back(std::move(name));
  }
  // Spelt as the host spells it (the usual case), a path without "." or
  // ".." is found with one look; only where it is not are the directories
  // searched, name by name, for names that differ in case.
  if (!names.empty() && !dots && Exists(spelt)) return spelt;

  fs::path p = base;
  // On a drive, ".." goes up one name and at the drive's root stays there,
  // as DOS keeps it: no drive path leaves the drive's directory.
  std::size_t depth = 0;
  for (const std::string& name : names) {
    if (absolute && name == ".") continue;
    if (absolute && name == "..") {
      if (depth > 0) {
        p = p.parent_path();
        --depth;
      }
      continue;
    }
    if (name == "." || name == "..") {
      p /= name;
      continue;
    }
    ++depth;
    fs::path exact = p / name;
    if (!Exists(exact)) {
      std::string folded = FoldName(name);
      for (const auto& entry : ListNames(p)) {
        if (FoldName(entry) == folded) {
          exact = p / entry;
          break;
        }
      }
    }
    p = exact;
  }
  if (p.empty()) p = ".";
  return p;
}

fs::path HostFiles::Resolve(std::string_view dos, FileError::Op op) {
  auto p = HostPath(dos);
  if (!p) throw FileError(op, std::string(dos), ENOENT);
  return *p;
}

bool HostFiles::FileExists(std::string_view dos) {
  auto p = HostPath(dos);
  return p && IsOrdinaryFile(*p);
}

bool HostFiles::AnyFileMatches(std::string_view dos_pattern) {
  // The directory part is resolved as a path; the name part is a pattern.
  std::size_t cut = 0;
  for (std::size_t i = 0; i < dos_pattern.size(); i += sjis::CharBytes(dos_pattern, i)) {
    char c = dos_pattern[i];
    if (sjis::CharBytes(dos_pattern, i) == 1 && (c == '\\' || c == '/' || (c == ':' && i == 1)))
      cut = i + 1;
  }
  std::string_view dir = dos_pattern.substr(0, cut);
  std::string pattern = sjis::ToUtf8(dos_pattern.substr(cut));
  fs::path host_dir;
  if (dir.empty()) {
    host_dir = ".";
  } else {
    auto p = HostPath(dir);
    if (!p) return false;
    host_dir = *p;
  }
  for (const auto& name : ListNames(host_dir)) {
    if (IsHidden(name)) continue;
    if (DosNameMatches(pattern, name) && IsOrdinaryFile(host_dir / name)) return true;
  }
  return false;
}

bool HostFiles::DirectoryExists(std::string_view dos) {
  auto p = HostPath(dos);
  if (!p) return false;
  struct stat st;
  return stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(p->c_str(), X_OK) == 0;
}

std::string HostFiles::ReadText(std::string_view dos) {
  std::string bytes = ReadBinary(dos);
  auto eof = bytes.find('\x1A');
  if (eof != std::string::npos) bytes.resize(eof);
  return bytes;
}

std::string HostFiles::ReadBinary(std::string_view dos) {
  fs::path p = Resolve(dos, FileError::Op::kRead);
  int error = 0;
  std::string bytes = ReadAll(p, &error);
  if (error) throw FileError(FileError::Op::kRead, std::string(dos), error);
  return bytes;
}

void HostFiles::Replace(std::string_view dos, std::string_view bytes) {
  fs::path p = Resolve(dos, FileError::Op::kWrite);
  auto fail = [&](int error) { throw FileError(FileError::Op::kWrite, std::string(dos), error); };

  // Write through a link to the file it names, so the link stays.
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path target = fs::canonical(p, ec);
    if (!ec) p = target;
  }
  mode_t mode = static_cast<mode_t>(0666 & ~UmaskValue());
  bool existed = false;
  if (stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (!S_ISREG(st.st_mode)) fail(EACCES);
    // A read-only file stays read-only, as it did on DOS, even for root.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(p.c_str(), W_OK) != 0)
      fail(EACCES);
    mode = st.st_mode & 07777;
    existed = true;
  }
  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ".veln-XXXXXX").string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) fail(errno);
  try {
    WriteAll(fd, bytes);
    if (fchmod(fd, mode) != 0) throw errno;
    if (existed && st.st_uid != geteuid()) {
      // Keep the owner where we may (running as root on another user's file).
      if (fchown(fd, st.st_uid, st.st_gid) != 0) { /* best effort */
      }
    }
    if (fsync(fd) != 0) throw errno;
    if (close(fd) != 0) {
      fd = -1;
      throw errno;
    }
    fd = -1;
    if (rename(tmpl.c_str(), p.c_str()) != 0) throw errno;
  } catch (int error) {
    if (fd >= 0) close(fd);
    unlink(tmpl.c_str());
    fail(error);
  }
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void HostFiles::AppendText(std::string_view dos, std::string_view bytes) {
  std::string content;
  if (FileExists(dos)) {
    content = ReadBinary(dos);
    std::size_t tail = content.size() > 128 ? content.size() - 128 : 0;
    auto eof = content.find('\x1A', tail);
    if (eof != std::string::npos) content.resize(eof);
  }
  content.append(bytes);
  Replace(dos, content);
}

void HostFiles::Delete(std::string_view dos) {
  fs::path p = Resolve(dos, FileError::Op::kDelete);
  if (unlink(p.c_str()) != 0) throw FileError(FileError::Op::kDelete, std::string(dos), errno);
}

}  // namespace veln
