/*
 * Builds the file error, pairs a file's text with the identity it had around the read, and matches
 * DOS wildcards without regard to ASCII case.
 */
#include "platform/files.h"

namespace veln {

FileError::FileError(Op op_in, std::string dos_path_in, int error_in, std::string names_in)
    : std::runtime_error("file error"),
      op(op_in),
      dos_path(std::move(dos_path_in)),
      error(error_in),
      names(std::move(names_in)) {}

Files::StampedText Files::ReadStampedText(std::string_view dos_path, std::size_t limit) {
  StampedText out;
  for (int attempt = 0;; ++attempt) {
    out.stamp = Stamp(dos_path);
    out.bytes = ReadText(dos_path, limit);  // throws before anything changes
    // Attempts 0 to 3 allow four reads at most; the stamp returned is the one taken before the
    // last of them.
    if (Stamp(dos_path) == out.stamp || attempt >= 3) return out;
  }
}

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool DosNameMatches(std::string_view pat, std::string_view name) {
  // Iterative wildcard match with backtracking on the last "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || Upper(pat[p]) == Upper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // The last "*" takes one more byte and the pattern after it starts again: "*.cod" on
      // "a.cod.cod" first runs out at byte 5, then matches from there.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

}  // namespace veln
