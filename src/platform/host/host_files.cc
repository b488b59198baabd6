#include "platform/host/host_files.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/host/config_home.h"
#include "platform/host/session.h"
#include "platform/sjis.h"

namespace veln {

namespace fs = std::filesystem;

namespace {

// The lock file of a data directory (hidden: no search ever counts it).
constexpr const char* kLockFileName = ".veln.lock";
// How long an append waits for another program's append to the same file.
constexpr auto kAppendWait = std::chrono::seconds(5);

mode_t UmaskValue() {
  static mode_t mask = [] {
    mode_t m = umask(0);
    umask(m);
    return m;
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

FileStamp StampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A host name as the guide lines can show it.
std::string ShownName(const std::string& host_name) {
  auto s = sjis::FromUtf8(host_name);
  return s ? *s : host_name;
}

// Writes all of `bytes` at `offset`; the errno of a failure.
int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = pwrite(fd, p, left, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

// Up to `limit` bytes of an open file from its start; the errno of a failure.
// Read straight into the string, sized as the file says (and grown, 64 kB
// at a time, should it be longer by then): no buffer on the stack, whose
// every page the compiler's stack probes would touch.
// `size`: the file's size as the caller's fstat gave it, if it did.
int ReadUpTo(int fd, std::size_t limit, std::string& out, std::optional<std::size_t> size = {}) {
  if (!size) {
    struct stat st {};
    size = fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  }
  out.resize(std::min(limit, *size + 1));
  std::size_t used = 0;
  while (used < limit) {
    if (used == out.size()) out.resize(std::min(limit, used + (64u << 10)));
    ssize_t n = pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used));
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return errno;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return 0;
}

// Opens a regular file for reading: a directory is EISDIR, anything else
// that is not a regular file (a FIFO, a device) kNotRegularFile, and
// neither is read. Returns the descriptor or the negated reason.
int OpenRegular(const fs::path& p, int* error, std::size_t* size = nullptr,
                struct stat* opened = nullptr) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  struct stat own;
  struct stat& st = opened ? *opened : own;
  if (fstat(fd, &st) != 0) {
    *error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    *error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    *error = kNotRegularFile;
  } else {
    *error = 0;
    if (size) *size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return fd;
  }
  close(fd);
  return -1;
}

std::string ReadAll(const fs::path& p, std::size_t limit, int* error) {
  std::size_t size = 0;
  int fd = OpenRegular(p, error, &size);
  if (fd < 0) return {};
  std::string out;
  *error = ReadUpTo(fd, limit, out, size);
  close(fd);
  if (*error) out.clear();
  return out;
}

// The file a link at an index file's name may be written through: a
// regular file that the user who runs the program owns, named by a link
// that is theirs too. Anything else a data directory received from someone
// else could point at is refused (kForeignLink).
int OwnLinkTarget(const fs::path& link, fs::path* target) {
  struct stat lst, st;
  if (lstat(link.c_str(), &lst) != 0) return errno;
  char* real = realpath(link.c_str(), nullptr);
  if (!real) return errno == ENOENT ? kForeignLink : errno;
  *target = real;
  std::free(real);
  if (stat(target->c_str(), &st) != 0) return kForeignLink;
  const uid_t me = geteuid();
  if (!S_ISREG(st.st_mode) || st.st_uid != me || lst.st_uid != me) return kForeignLink;
  return 0;
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Gives `fd` the owner (where the program may), the mode, the ACL and the
// extended attributes of the file open at `source`. True when all of them
// were taken over, so that the new file is, for every user, the old one.
bool CopyPermissions(int source, const fs::path& source_path, int fd, const fs::path& path) {
  struct stat src, dst;
  if (fstat(source, &src) != 0 || fstat(fd, &dst) != 0) return false;
  bool whole = true;
  if (src.st_uid != dst.st_uid || src.st_gid != dst.st_gid) {
    // Succeeds for root, and for a group of the user's own.
    if (fchown(fd, src.st_uid, src.st_gid) != 0) whole = false;
  }
  if (perm_copy_fd(source_path.c_str(), source, path.c_str(), fd, nullptr) != 0) {
    whole = false;
    fchmod(fd, src.st_mode & 07777);
  } else if (src.st_mode & 07000) {
    // perm_copy_fd gives the permission bits only; the group bits are the
    // ACL's mask already.
    fchmod(fd, src.st_mode & 07777);
  }
  if (attr_copy_fd(source_path.c_str(), source, path.c_str(), fd, nullptr, nullptr) != 0 &&
      errno != ENOTSUP)
    whole = false;
  if (fstat(fd, &dst) != 0 || dst.st_uid != src.st_uid || dst.st_gid != src.st_gid) whole = false;
  return whole;
}

// Opens a file only to read its permissions (a write-only file too).
int OpenForPermissions(const fs::path& p) {
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fd = open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  return fd;
}

void SyncDirectory(const fs::path& dir) {
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

// The hold on a data directory: flock on the directory itself and on its
// lock file, whichever the program can open (a directory it may not write
// has no lock file, a file system without directory locks has the file).
class HostDirectoryLock : public DirectoryLock {
 public:
  HostDirectoryLock(HostFiles& files, int dir_fd, int file_fd, fs::path lock_path, bool own_file,
                    struct stat dir)
      : files_(files),
        dir_fd_(dir_fd),
        file_fd_(file_fd),
        lock_path_(std::move(lock_path)),
        own_file_(own_file),
        dir_(dir) {}
  ~HostDirectoryLock() override {
    // Removed while still held: a program that opened it meanwhile finds,
    // once it has the lock, that the name is no longer its file, and
    // starts again (see LockDirectory).
    if (own_file_) unlink(lock_path_.c_str());
    if (file_fd_ >= 0) close(file_fd_);
    if (dir_fd_ >= 0) close(dir_fd_);
  }
  bool Holds(std::string_view dos_dir) override {
    auto p = files_.HostPath(dos_dir);
    struct stat st;
    return p && stat(p->c_str(), &st) == 0 && SameFile(st, dir_);
  }

 private:
  HostFiles& files_;
  int dir_fd_, file_fd_;
  fs::path lock_path_;
  bool own_file_;
  struct stat dir_;
};

bool IsNoteByte(char c) {
  return c == ' ' || c == '/' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

// The process that holds a flock on the file, as the kernel lists it in
// /proc/locks ("1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF"); 0 when
// that cannot be told.
// (Read without iostreams: linking them in cost the program 0.7 MB of code
// and a third of a millisecond at every start.)
long FlockHolder(const struct stat& st) {
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  int error = 0;
  const std::string locks = ReadAll("/proc/locks", 16u << 20, &error);
  std::string_view rest = locks;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // The first six fields: number, kind, advisory, mode, pid, file.
    std::string_view fields[6];
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size() && count < 6;) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) fields[count++] = line.substr(start, i - start);
    }
    if (count < 6) continue;
    if (fields[0] == "->" || fields[1] != "FLOCK" || fields[5] != wanted) continue;  // "->": a waiter
    return std::strtol(std::string(fields[4]).c_str(), nullptr, 10);
  }
  return 0;
}

// What holds a directory: the note in its lock file ("4242 veln /E") when
// it is the holder's own, else the holder's pid and its program's name as
// the kernel tells them (a note left by a program that died, a holder that
// could not write one). Empty when nothing can be told.
std::string ReadHolder(const fs::path& lock_path, const struct stat& dir) {
  int error = 0;
  std::string note = ReadAll(lock_path, 200, &error);
  while (!note.empty() && (note.back() == '\n' || note.back() == '\r')) note.pop_back();
  if (!std::all_of(note.begin(), note.end(), IsNoteByte)) note.clear();
  long pid = FlockHolder(dir);
  struct stat file;
  if (pid <= 0 && stat(lock_path.c_str(), &file) == 0) pid = FlockHolder(file);
  if (pid <= 0 || note.starts_with(std::to_string(pid) + " ")) return note;
  std::string name = ReadAll("/proc/" + std::to_string(pid) + "/comm", 64, &error);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  for (char& c : name)
    if (!IsNoteByte(c)) c = '?';
  return std::to_string(pid) + (name.empty() ? "" : " " + name);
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

HostFiles::Walked HostFiles::Walk(std::string_view dos, bool one_name_each) {
  Walked out;
  fs::path base;
  std::size_t i = 0;
  bool absolute = false;
  if (dos.size() >= 2 && dos[1] == ':' &&
      ((dos[0] >= 'A' && dos[0] <= 'Z') || (dos[0] >= 'a' && dos[0] <= 'z'))) {
    auto root = drives_(Upper(dos[0]));
    if (!root) {
      out.error = ENOENT;
      return out;
    }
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
  // Put together as text: a path appended to name by name parses itself
  // again each time.
  std::string spelt = base.native();
  bool dots = false;
  for (const std::string& part : parts) {
    std::string name = sjis::ToUtf8(part);
    if (name.find("\xEF\xBF\xBD") != std::string::npos) {
      out.error = EILSEQ;
      return out;
    }
    dots = dots || name == "." || name == "..";
    if (!spelt.empty() && spelt.back() != '/') spelt += '/';
    spelt += name;
    names.push_back(std::move(name));
  }
  // Spelt as the host spells it (the usual case), a path without "." or
  // ".." is found with one look; only where it is not, or where each name
  // must be the only one of its spelling, are the directories searched.
  struct stat st;
  if (!names.empty() && !dots && !one_name_each && lstat(spelt.c_str(), &st) == 0) {
    out.path = fs::path(std::move(spelt));
    return out;
  }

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
    const bool exact_exists = Exists(exact);
    if (!exact_exists || one_name_each) {
      const std::string folded = FoldName(name);
      std::vector<std::string> matches;
      for (const auto& entry : ListNames(p))
        if (FoldName(entry) == folded) matches.push_back(entry);
      if (one_name_each && matches.size() > 1) {
        out.error = ENOTUNIQ;
        for (std::size_t k = 0; k < matches.size(); ++k)
          out.names += (k ? sjis::Lit(" と ") : "") + ShownName(matches[k]);
        return out;
      }
      if (!exact_exists && !matches.empty()) exact = p / matches.front();
    }
    p = exact;
  }
  if (p.empty()) p = ".";
  out.path = p;
  return out;
}

std::optional<fs::path> HostFiles::HostPath(std::string_view dos) { return Walk(dos, false).path; }

fs::path HostFiles::Resolve(std::string_view dos, FileError::Op op, bool one_name_each) {
  Walked w = Walk(dos, one_name_each);
  if (!w.path) throw FileError(op, std::string(dos), w.error, w.names);
  return *w.path;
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
  // Any one will do: the names are looked at as they come, unsorted.
  DIR* d = opendir(host_dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (IsHidden(name)) continue;  // "." and ".." too
    if (DosNameMatches(pattern, name) && IsOrdinaryFile(host_dir / name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

bool HostFiles::DirectoryExists(std::string_view dos) {
  auto p = HostPath(dos);
  if (!p) return false;
  struct stat st;
  return stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(p->c_str(), X_OK) == 0;
}

std::optional<FileStamp> HostFiles::Stamp(std::string_view dos) {
  auto p = HostPath(dos);
  struct stat st;
  if (!p || stat(p->c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

namespace {

// A text ends at its physical end or at its first byte 0x1A.
void CutAtEndOfText(std::string& bytes) {
  if (auto eof = bytes.find('\x1A'); eof != std::string::npos) bytes.resize(eof);
}

}  // namespace

std::string HostFiles::ReadText(std::string_view dos, std::size_t limit) {
  std::string bytes = ReadBinary(dos, limit);
  CutAtEndOfText(bytes);
  return bytes;
}

Files::StampedText HostFiles::ReadStampedText(std::string_view dos, std::size_t limit) {
  fs::path p = Resolve(dos, FileError::Op::kRead, false);
  StampedText out;
  for (int attempt = 0;; ++attempt) {
    int error = 0;
    std::size_t size = 0;
    struct stat before, after;
    Fd in(OpenRegular(p, &error, &size, &before));
    if (!error) error = ReadUpTo(in.get(), limit, out.bytes, size);
    if (!error && fstat(in.get(), &after) != 0) error = errno;
    if (error) throw FileError(FileError::Op::kRead, std::string(dos), error);
    out.stamp = StampOf(after);
    if (StampOf(before) == *out.stamp || attempt >= 3) break;
    out.bytes.clear();
  }
  CutAtEndOfText(out.bytes);
  return out;
}

std::string HostFiles::ReadBinary(std::string_view dos, std::size_t limit) {
  fs::path p = Resolve(dos, FileError::Op::kRead, false);
  int error = 0;
  std::string bytes = ReadAll(p, limit, &error);
  if (error) throw FileError(FileError::Op::kRead, std::string(dos), error);
  return bytes;
}

fs::path HostFiles::ResolveForWrite(std::string_view dos, FileError::Op op,
                                    ReplaceOptions::Links links, bool* replace_link) {
  fs::path p = Resolve(dos, op, true);
  *replace_link = false;
  struct stat lst;
  if (lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (links == ReplaceOptions::Links::kReplaceLink) {
      *replace_link = true;
    } else {
      fs::path target;
      if (int error = OwnLinkTarget(p, &target)) throw FileError(op, std::string(dos), error);
      p = target;
    }
  }
  return p;
}

void HostFiles::Replace(std::string_view dos, std::string_view bytes,
                        const ReplaceOptions& options) {
  // A directory that cannot be made is reported by the write, with the file's name.
  if (options.first_configuration)
    if (auto host = HostPath(dos))
      MakeChosenConfigDirectory(ThisProcessConfigPlace(), host->parent_path().string());
  bool replace_link = false;
  fs::path p = ResolveForWrite(dos, FileError::Op::kWrite, options.links, &replace_link);
  Write(p, dos, bytes, options, replace_link);
}

bool HostFiles::Write(const fs::path& p, std::string_view dos, std::string_view bytes,
                      const ReplaceOptions& options, bool replace_link, bool must_be_new) {
  // A signal that ends the program waits until the file is replaced whole
  // or left as it was, its temporary file gone.
  session::HeldSignals held;
  auto fail = [&](int error, bool partly = false) {
    FileError e(FileError::Op::kWrite, std::string(dos), error);
    e.partly_written = partly;
    throw e;
  };

  // What is at the name now.
  struct stat st {};
  bool existed = false;
  if (!replace_link) {
    if (stat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) fail(EISDIR);
      if (!S_ISREG(st.st_mode)) fail(kNotRegularFile);
      // A read-only file stays read-only, as it did on DOS, even for root.
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) fail(kReadOnlyFile);
      if (faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
      existed = true;
    } else if (errno != ENOENT) {
      fail(errno);
    }
  }
  if (must_be_new && existed) return false;

  if (options.unless_same && existed && static_cast<std::size_t>(st.st_size) == bytes.size()) {
    int error = 0;
    Fd in(OpenRegular(p, &error));
    std::string now;
    if (in.get() >= 0 && ReadUpTo(in.get(), bytes.size() + 1, now) == 0 && now == bytes) {
      if (options.written) *options.written = StampOf(st);
      return true;
    }
  }
  // A file that is gone has nothing of another program's to lose.
  if (options.expected && existed && !(StampOf(st) == *options.expected)) fail(kChangedElsewhere);

  // Whose permissions the new file takes.
  Fd source;
  fs::path source_path;
  if (!options.permissions_from.empty()) {
    if (auto from = HostPath(options.permissions_from)) {
      source.Reset(OpenForPermissions(*from));
      source_path = *from;
    }
  } else if (existed) {
    source.Reset(OpenForPermissions(p));
    source_path = p;
  }

  fs::path dir = p.parent_path();
  if (dir.empty()) dir = ".";
  // An index file may be written in place (keeping its hard links, or in a
  // directory the program may not write); an export is always made anew,
  // so a name that is a hard link to another file never writes that file.
  const bool may_write_in_place = existed && options.links == ReplaceOptions::Links::kOwnTarget;
  const bool hard_linked = existed && st.st_nlink > 1;

  if (!(hard_linked && may_write_in_place)) {
    std::string tmpl = (dir / ".veln-XXXXXX").string();
    Fd out(mkstemp(tmpl.data()));
    if (out.get() < 0) {
      int error = errno;
      if (hard_linked || must_be_new) fail(error);
      if (!((error == EACCES || error == EPERM) && existed && !replace_link)) fail(error);
      // No new file in this directory, but the file itself may be written.
    } else {
      auto drop = [&](int error) {
        out.Reset();
        unlink(tmpl.c_str());
        fail(error);
      };
      // The new bytes go in first: a full disk shows before anything else.
      if (int error = WriteAllAt(out.get(), bytes, 0)) drop(error);
      bool identity = true;
      if (source.get() >= 0) {
        identity = CopyPermissions(source.get(), source_path, out.get(), tmpl);
      } else if (fchmod(out.get(), 0666 & ~UmaskValue()) != 0) {
        drop(errno);
      }
      if (!identity && may_write_in_place && source_path == p) {
        // The old file's owner, group or ACL cannot be given to a new file:
        // replacing it would change who may read it. Write it in place.
        out.Reset();
        unlink(tmpl.c_str());
      } else {
        if (fsync(out.get()) != 0) drop(errno);
        struct stat now;
        if (fstat(out.get(), &now) != 0) drop(errno);
        if (options.expected && existed) {
          struct stat again;
          if (stat(p.c_str(), &again) == 0 && !(StampOf(again) == *options.expected))
            drop(kChangedElsewhere);
        }
        if (close(out.Release()) != 0) {
          int error = errno;
          unlink(tmpl.c_str());
          fail(error);
        }
        if (must_be_new) {
          // Only if the name is still free: another program's new file stays.
          if (renameat2(AT_FDCWD, tmpl.c_str(), AT_FDCWD, p.c_str(), RENAME_NOREPLACE) != 0) {
            int error = errno;
            unlink(tmpl.c_str());
            if (error == EEXIST) return false;
            fail(error);
          }
        } else if (rename(tmpl.c_str(), p.c_str()) != 0) {
          int error = errno;
          unlink(tmpl.c_str());
          fail(error);
        }
        SyncDirectory(dir);
        if (options.written) *options.written = StampOf(now);
        return true;
      }
    }
  }

  // In place: the new bytes are complete in memory. Room for them is taken
  // first, so that a full disk leaves the old bytes as they were.
  Fd out(open(p.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
  if (out.get() < 0) fail(errno);
  struct stat now;
  if (fstat(out.get(), &now) != 0) fail(errno);
  if (!SameFile(now, st)) fail(kChangedElsewhere);
  const off_t old_size = now.st_size;
  const off_t new_size = static_cast<off_t>(bytes.size());
  if (new_size > old_size) {
    int error = posix_fallocate(out.get(), old_size, new_size - old_size);
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
      // What room was taken goes again; the old bytes were never touched.
      [[maybe_unused]] int ignored = ftruncate(out.get(), old_size);
      fail(error);
    }
  }
  if (int error = WriteAllAt(out.get(), bytes, 0)) fail(error, true);
  if (ftruncate(out.get(), new_size) != 0) fail(errno, true);
  if (fsync(out.get()) != 0) fail(errno, true);
  if (fstat(out.get(), &now) != 0) fail(errno, true);
  if (close(out.Release()) != 0) fail(errno, true);
  if (options.written) *options.written = StampOf(now);
  return true;
}

void HostFiles::AppendText(std::string_view dos, std::string_view bytes,
                           std::string_view permissions_from) {
  bool replace_link = false;
  const fs::path p =
      ResolveForWrite(dos, FileError::Op::kWrite, ReplaceOptions::Links::kOwnTarget, &replace_link);
  auto fail = [&](int error) { throw FileError(FileError::Op::kWrite, std::string(dos), error); };

  // Programs appending to the same file take turns on a lock on the file.
  // A turn ends with a new file renamed over the old one, so whoever waited
  // on the old file looks again at what the name now holds.
  const auto give_up = std::chrono::steady_clock::now() + kAppendWait;
  for (;;) {
    if (std::chrono::steady_clock::now() > give_up) fail(EWOULDBLOCK);
    struct stat st;
    if (stat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) fail(EISDIR);
      if (!S_ISREG(st.st_mode)) fail(kNotRegularFile);
      if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) fail(kReadOnlyFile);
    } else if (errno == ENOENT) {
      // A new file appears whole or not at all; when another program made
      // one meanwhile, this append goes after its text.
      ReplaceOptions made;
      made.permissions_from = std::string(permissions_from);
      if (Write(p, dos, bytes, made, false, true)) return;
      continue;
    }
    Fd fd(open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0 && errno == ENOENT) continue;
    if (fd.get() < 0) fail(errno);
    if (fstat(fd.get(), &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode)) fail(kNotRegularFile);
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) fail(errno);
      if (std::chrono::steady_clock::now() > give_up) fail(EWOULDBLOCK);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct stat named;
    if (stat(p.c_str(), &named) != 0 || !SameFile(named, st)) continue;  // replaced meanwhile

    std::string content;
    if (int error = ReadUpTo(fd.get(), static_cast<std::size_t>(named.st_size), content))
      fail(error);
    std::size_t tail = content.size() > 128 ? content.size() - 128 : 0;
    auto eof = content.find('\x1A', tail);
    if (eof != std::string::npos) content.resize(eof);
    content.append(bytes);
    Write(p, dos, content, ReplaceOptions{}, false);
    return;  // the lock goes with the descriptor
  }
}

void HostFiles::Delete(std::string_view dos) {
  fs::path p = Resolve(dos, FileError::Op::kDelete, true);
  if (unlink(p.c_str()) != 0) throw FileError(FileError::Op::kDelete, std::string(dos), errno);
}

void HostFiles::RequireOneName(std::string_view dos, FileError::Op op) {
  Walked w = Walk(dos, true);
  if (w.error == ENOTUNIQ) throw FileError(op, std::string(dos), w.error, w.names);
}

LockOutcome HostFiles::LockDirectory(std::string_view dos_dir, std::string_view what) {
  LockOutcome out;
  auto dir = HostPath(dos_dir);
  if (!dir) return out;
  const fs::path lock_path = *dir / kLockFileName;
  struct stat dir_stat;
  if (stat(dir->c_str(), &dir_stat) != 0 || !S_ISDIR(dir_stat.st_mode)) return out;
  Fd dir_fd(open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0 && flock(dir_fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      out.held_elsewhere = true;
      out.holder = ReadHolder(lock_path, dir_stat);
      return out;
    }
    dir_fd.Reset();  // no directory locks here (a network file system): the file alone
  }
  // The directory alone, where its lock file cannot be had.
  auto directory_only = [&] {
    if (dir_fd.get() >= 0)
      out.lock = std::make_unique<HostDirectoryLock>(*this, dir_fd.Release(), -1, lock_path, false,
                                                     dir_stat);
    return std::move(out);
  };
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool own = true;
    // Never through a link, never a FIFO's wait.
    const int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    Fd file(open(lock_path.c_str(), O_RDWR | O_CREAT | flags, 0666 & ~UmaskValue()));
    if (file.get() < 0) {
      // A directory the program may not write: an existing lock file still counts.
      own = false;
      file.Reset(open(lock_path.c_str(), O_RDONLY | flags));
      if (file.get() < 0) return directory_only();
    }
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return directory_only();
      out.held_elsewhere = true;
      out.holder = ReadHolder(lock_path, dir_stat);
      return out;
    }
    struct stat held, named;
    if (fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode)) return directory_only();
    if (stat(lock_path.c_str(), &named) != 0 || !SameFile(held, named)) continue;
    // A lock file that is another name of some file (a data directory
    // received from someone else) is never written.
    if (held.st_nlink != 1) own = false;
    if (own) {
      // Who holds it, for the message of a second program. Should this
      // fail the hold still stands; only its note is missing.
      // Written over the note before and then cut to its length: a note of
      // the same length (the usual case) changes no block of the file,
      // where emptying it first freed one and took it again, which the
      // file system journals (a third of a millisecond at every start).
      // (A note of the length there already is not cut at all.)
      const std::string text = std::to_string(getpid()) + " " + std::string(what) + "\n";
      if (WriteAllAt(file.get(), text, 0) == 0 &&
          held.st_size != static_cast<off_t>(text.size())) {
        [[maybe_unused]] int ignored = ftruncate(file.get(), static_cast<off_t>(text.size()));
      }
    }
    out.lock = std::make_unique<HostDirectoryLock>(*this, dir_fd.Release(), file.Release(),
                                                   lock_path, own, dir_stat);
    return out;
  }
  return directory_only();
}

}  // namespace veln
