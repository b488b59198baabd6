#include "store/text_lines.h"

namespace veln {

namespace {
constexpr bool IsSpecial(char b) { return b == '\r' || b == '\n' || b == '\0' || b == '\x1A'; }
}  // namespace

std::string LineReader::Next() {
  std::string line;
  bool lf_in_data = false;
  while (pos_ < bytes_.size()) {
    // A run of ordinary bytes goes in at once (the search reads nine whole
    // files at a time).
    std::size_t run = pos_;
    while (run < bytes_.size() && !IsSpecial(bytes_[run])) ++run;
    if (run > pos_) {
      line.append(bytes_.data() + pos_, run - pos_);
      pos_ = run;
      skip_lf_ = false;
      lf_in_data = false;
      continue;
    }
    char b = bytes_[pos_];
    if (b == '\x1A') {
      pos_ = bytes_.size();
      break;
    }
    ++pos_;
    if (b == '\0') continue;
    if (b == '\n') {
      if (skip_lf_) {
        skip_lf_ = false;
        continue;
      }
      line += b;
      lf_in_data = true;
      continue;
    }
    skip_lf_ = false;
    if (b == '\r') {
      if (lf_in_data) {
        line += b;
        lf_in_data = false;
        continue;
      }
      skip_lf_ = true;
      return line;
    }
    line += b;
    lf_in_data = false;
  }
  return line;
}

}  // namespace veln
