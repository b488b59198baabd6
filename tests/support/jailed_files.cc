/*
 * Maps each DOS path through the wrapped Files to a host path and lets the call go on only when
 * that path lies under one of the roots. Queries answer as if nothing were there when HostPath
 * gives nothing, while reads and changes go through Check, which throws instead. Replace stores
 * its bytes in last_written, and ReadText compares later reads with them.
 */
#include "support/jailed_files.h"

#include <algorithm>
#include <cerrno>

namespace veln::test {

namespace fs = std::filesystem;

JailedFiles::JailedFiles(Files& inner, std::vector<fs::path> roots) : ForwardingFiles(inner) {
  // Resolved the same way as the paths in Inside, since the two are compared component by
  // component.
  for (auto& r : roots) roots_.push_back(fs::weakly_canonical(r));
}

bool JailedFiles::Inside(const fs::path& p) const {
  std::error_code ec;
  // Resolves symbolic links and ".." first, so neither can lead out of a root; the weak form also
  // accepts a file that does not exist yet.
  fs::path full = fs::weakly_canonical(fs::absolute(p, ec), ec);
  if (ec) return false;
  for (const auto& root : roots_) {
    // Compares whole components: root /tmp/a holds /tmp/a/x but not /tmp/ab. A path shorter than
    // the root stops before root.end() and is outside.
    auto [r, f] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    if (r == root.end()) return true;
  }
  return false;
}

std::optional<fs::path> JailedFiles::HostPath(std::string_view dos) {
  auto p = inner().HostPath(dos);
  if (!p) return p;
  if (!Inside(*p)) {
    // Counts only paths that map to a host path outside the roots, not those the wrapped files
    // cannot map.
    ++refused;
    return std::nullopt;
  }
  return p;
}

fs::path JailedFiles::Check(std::string_view dos, FileError::Op op) {
  auto p = HostPath(dos);
  if (!p) {
    ++failures;
    throw FileError(op, std::string(dos), ENOENT);
  }
  return *p;
}

bool JailedFiles::FileExists(std::string_view dos) {
  return HostPath(dos) && inner().FileExists(dos);
}

bool JailedFiles::AnyFileMatches(std::string_view pattern) {
  // The directory part decides: the pattern's last component is a name.
  std::string dir(pattern);
  std::size_t cut = dir.find_last_of("\\/:");
  // "D:\DATA\*.DAT" is checked as "D:\DATA\", "D:*.DAT" as "D:", and a bare "*.DAT" as ".".
  dir = cut == std::string::npos ? std::string(".") : dir.substr(0, cut + 1);
  if (!HostPath(dir)) return false;
  return inner().AnyFileMatches(pattern);
}

bool JailedFiles::DirectoryExists(std::string_view dos) {
  return HostPath(dos) && inner().DirectoryExists(dos);
}

// Counts a FileError from the wrapped files and passes it on. Check stays outside this call
// because it counts its own failure; inside, a refusal would count twice.
template <typename F>
static auto Counted(int& failures, F&& f) {
  try {
    return f();
  } catch (const FileError&) {
    ++failures;
    throw;
  }
}

std::optional<FileStamp> JailedFiles::Stamp(std::string_view dos) {
  if (!HostPath(dos)) return std::nullopt;
  return inner().Stamp(dos);
}

std::string JailedFiles::ReadText(std::string_view dos, std::size_t limit) {
  fs::path p = Check(dos, FileError::Op::kRead);
  std::string bytes = Counted(failures, [&] { return inner().ReadText(dos, limit); });
  // A mismatch is recorded, not thrown. Files without an entry, or whose written bytes hold 0x1A,
  // are not compared.
  if (last_written) {
    auto it = last_written->find(fs::weakly_canonical(p));
    if (it != last_written->end() && it->second.find('\x1A') == std::string::npos &&
        it->second != bytes)
      read_mismatches.push_back(p.string() + ": read " + std::to_string(bytes.size()) +
                                " bytes, wrote " + std::to_string(it->second.size()));
  }
  if (on_read) on_read(p, bytes);
  return bytes;
}

std::string JailedFiles::ReadBinary(std::string_view dos, std::size_t limit) {
  Check(dos, FileError::Op::kRead);
  return Counted(failures, [&] { return inner().ReadBinary(dos, limit); });
}

void JailedFiles::Replace(std::string_view dos, std::string_view bytes,
                          const ReplaceOptions& options) {
  Check(dos, FileError::Op::kWrite);
  Counted(failures, [&] { inner().Replace(dos, bytes, options); });
  // Reached only when the replace did not throw. The resolved path is the key, so different
  // spellings of one file share an entry.
  if (last_written)
    (*last_written)[fs::weakly_canonical(*inner().HostPath(dos))] = std::string(bytes);
  if (on_replace) on_replace(*inner().HostPath(dos), bytes);
  ++writes;
  written_.push_back(*inner().HostPath(dos));
}

void JailedFiles::AppendText(std::string_view dos, std::string_view bytes,
                             std::string_view permissions_from) {
  Check(dos, FileError::Op::kWrite);
  Counted(failures, [&] { inner().AppendText(dos, bytes, permissions_from); });
  // The entry held the whole file, which an append has now changed; reads go uncompared until the
  // next replace.
  if (last_written) last_written->erase(fs::weakly_canonical(*inner().HostPath(dos)));
  ++writes;
  written_.push_back(*inner().HostPath(dos));
}

void JailedFiles::Delete(std::string_view dos) {
  Check(dos, FileError::Op::kDelete);
  Counted(failures, [&] { inner().Delete(dos); });
  if (last_written) last_written->erase(fs::weakly_canonical(*inner().HostPath(dos)));
}

void JailedFiles::RequireOneName(std::string_view dos, FileError::Op op) {
  Check(dos, op);
  Counted(failures, [&] { inner().RequireOneName(dos, op); });
}

LockOutcome JailedFiles::LockDirectory(std::string_view dos_dir, std::string_view what) {
  if (!HostPath(dos_dir)) return {};
  return inner().LockDirectory(dos_dir, what);
}

std::vector<fs::path> JailedFiles::TakeWritten() {
  std::vector<fs::path> out;
  out.swap(written_);
  return out;
}

}  // namespace veln::test
