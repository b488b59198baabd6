// The machine's DOS files on the host.
//
// DOS names are Shift-JIS bytes. A DOS path becomes a host path by decoding
// Shift-JIS, taking "\" (and "/") as separators, and mapping a drive "X:" to
// the directory in the environment variable VELN_DRIVE_X; a drive without
// one does not exist. A trail byte 0x5C is part of its character, never a
// separator. Existing names are found case-insensitively, as DOS found
// them; a new file gets the name as the program spells it. Names that begin
// with "." are hidden files and never found by a search.
//
// A file is replaced by writing a temporary file in the same directory,
// flushing it and renaming it over the old one, with the old file's owner
// (where the program may give it), mode, ACL and extended attributes: a full
// disk or a failed write leaves the old file as it was. Where that would
// change the file's identity (it has other hard links, or its owner, group
// or ACL cannot be given to a new file) or the directory takes no new file,
// an index file is written in place instead: room for the new bytes is
// taken first, then they are written over the old ones and the file is cut
// to their length and flushed. Links at a name are written through only to
// the user's own regular files (ReplaceOptions::Links). Appends take turns
// with other programs on a lock on the file.
//
// A data directory is held with flock on the directory and on the lock file
// ".veln.lock" in it, which names the holder ("1234 veln /E") and is removed
// when the hold ends; the kernel drops the locks of a program that dies. A
// second program learns the holder from the note, or from /proc/locks when
// the note is not the holder's own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace veln {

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
  std::optional<FileStamp> Stamp(std::string_view dos_path) override;
  using Files::ReadBinary;
  using Files::ReadText;
  std::string ReadText(std::string_view dos_path, std::size_t limit) override;
  StampedText ReadStampedText(std::string_view dos_path, std::size_t limit) override;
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

 private:
  // A DOS path on the host: the path, or the errno why there is none
  // (ENOENT: no such drive, EILSEQ: a name that is no Shift-JIS text,
  // ENOTUNIQ: a name matching several host names, when those are asked for).
  struct Walked {
    std::optional<std::filesystem::path> path;
    int error = 0;
    std::string names;
  };
  Walked Walk(std::string_view dos_path, bool one_name_each);
  std::filesystem::path Resolve(std::string_view dos_path, FileError::Op op, bool one_name_each);
  // The file a write goes to, after the rule for links at the name.
  std::filesystem::path ResolveForWrite(std::string_view dos_path, FileError::Op op,
                                        ReplaceOptions::Links links, bool* replace_link);
  // False, writing nothing, when `must_be_new` and a file is (or meanwhile
  // was put) at the name.
  bool Write(const std::filesystem::path& p, std::string_view dos_path, std::string_view bytes,
             const ReplaceOptions& options, bool replace_link, bool must_be_new = false);
  DriveMap drives_;
};

}  // namespace veln
