// The machine's DOS files: the interface the address book calls, the error
// every file operation throws, and the DOS wildcard rule. The files on the
// host are platform/host/host_files.h.
//
// DOS names are Shift-JIS bytes; "\" (and "/") separate the components and
// "X:" names a drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veln {

// Reasons of a FileError that no errno value names (all negative).
inline constexpr int kNotRegularFile = -1;    // a FIFO, a device, a socket
inline constexpr int kReadOnlyFile = -2;      // no write permission bit at all
inline constexpr int kChangedElsewhere = -3;  // not the file that was loaded or last saved
inline constexpr int kForeignLink = -4;       // a link to what is not the user's own regular file
// ENOTUNIQ (a name matching two host names) carries both names in `names`.

struct FileError : std::runtime_error {
  enum class Op { kRead, kWrite, kCreate, kDelete, kFind };
  FileError(Op op, std::string dos_path, int error, std::string names = {});
  Op op;
  std::string dos_path;  // Shift-JIS, as the program named it
  int error;             // errno, or one of the reasons above
  std::string names;     // ENOTUNIQ: the host names it matches, "A と a" (Shift-JIS)
  // The failure came after part of the new bytes was written over the old
  // ones (a file written in place): the file is neither old nor new.
  bool partly_written = false;
};

// Which file a path is: device, inode, size and modification time. Another
// program's write (in place or by renaming a new file over it) changes it.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// How a file is replaced.
struct ReplaceOptions {
  enum class Links {
    // A symbolic link at the name is written through only to a regular
    // file that the user who runs the program owns, the link being theirs
    // too (index files, the configuration, the address text).
    kOwnTarget,
    // The link itself is replaced by the new file, whatever it names (the
    // exports and encryption targets, which the program makes anew).
    kReplaceLink,
  };
  Links links = Links::kOwnTarget;
  // A file (DOS path) whose mode, owner, ACL and extended attributes the
  // new file takes; empty: the old file's own, or the defaults for a new one.
  std::string permissions_from;
  // Writes nothing when the file already holds exactly these bytes.
  bool unless_same = false;
  // Replaces only while the file is still this one (kChangedElsewhere otherwise).
  std::optional<FileStamp> expected;
  // Set to the file's identity after the replace (or the unchanged file's).
  FileStamp* written = nullptr;
  // The configuration file, written for the first time: where it goes into
  // the directory the host chose for it (~/.config/veln), that directory is
  // made first where it is missing.
  bool first_configuration = false;
};

// A hold on a data directory, so that one program at a time works there.
// The kernel drops it when the program ends, however it ends.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
  // Whether this hold is on the directory at `dos_dir`.
  virtual bool Holds(std::string_view dos_dir) = 0;
};

struct LockOutcome {
  std::unique_ptr<DirectoryLock> lock;  // the hold; null when none was taken
  bool held_elsewhere = false;          // another program holds the directory
  std::string holder;                   // what it wrote of itself ("1234 veln /E"), may be empty
};

inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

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
  // The identity of the file at the path (through links), nullopt when there is none.
  virtual std::optional<FileStamp> Stamp(std::string_view dos_path) = 0;
  // At most `limit` bytes of the file, up to its physical end or its first
  // byte 0x1A. Only regular files are read.
  virtual std::string ReadText(std::string_view dos_path, std::size_t limit) = 0;
  virtual std::string ReadBinary(std::string_view dos_path, std::size_t limit) = 0;
  std::string ReadText(std::string_view dos_path) { return ReadText(dos_path, kWholeFile); }
  // ReadText's bytes and the identity of the file they came from, the
  // same before the read as after it: a file that changes meanwhile is
  // read again (three times at most). Here from the name around the read;
  // the host files read it off the open file.
  struct StampedText {
    std::string bytes;
    std::optional<FileStamp> stamp;
  };
  virtual StampedText ReadStampedText(std::string_view dos_path, std::size_t limit);
  std::string ReadBinary(std::string_view dos_path) { return ReadBinary(dos_path, kWholeFile); }
  // Creates or replaces the file with exactly these bytes.
  virtual void Replace(std::string_view dos_path, std::string_view bytes,
                       const ReplaceOptions& options) = 0;
  void Replace(std::string_view dos_path, std::string_view bytes) {
    Replace(dos_path, bytes, ReplaceOptions{});
  }
  // Appends, starting at the end or at the first 0x1A within the last 128
  // bytes, which is overwritten. Creates a missing file, with the
  // permissions of `permissions_from` when that is given.
  virtual void AppendText(std::string_view dos_path, std::string_view bytes,
                          std::string_view permissions_from) = 0;
  void AppendText(std::string_view dos_path, std::string_view bytes) {
    AppendText(dos_path, bytes, {});
  }
  virtual void Delete(std::string_view dos_path) = 0;
  // Throws FileError(op, ENOTUNIQ) naming both when a component of the path
  // matches more than one host name (names that differ only in letter case).
  virtual void RequireOneName(std::string_view dos_path, FileError::Op op) = 0;
  // Takes the directory for this program; `what` says what it is ("veln /E").
  virtual LockOutcome LockDirectory(std::string_view dos_dir, std::string_view what) = 0;
};

// Case-insensitive DOS wildcard match of one name ("*" any run, "?" one byte).
bool DosNameMatches(std::string_view pattern, std::string_view name);

}  // namespace veln
