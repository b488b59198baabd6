#include "store/text_lines.h"

namespace veln {

namespace {
// The bytes the line rules look at: CR, LF, NUL and 0x1A.
struct SpecialBytes {
  bool is[256] = {};
  constexpr SpecialBytes() { is['\r'] = is['\n'] = is[0] = is[0x1A] = true; }
};
constexpr SpecialBytes kSpecial;
inline bool IsSpecial(char b) { return kSpecial.is[static_cast<unsigned char>(b)]; }
}  // namespace

std::string LineReader::Next() {
  std::string line;
  NextInto(line);
  return line;
}

void LineReader::NextInto(std::string& line) {
  line.clear();
  bool lf_in_data = false;
  while (pos_ < bytes_.size()) {
    // A run of ordinary bytes goes in at once (the search reads nine whole
    // files at a time).
    std::size_t run = pos_;
    const std::size_t size = bytes_.size();
    const char* data = bytes_.data();
    while (run < size && !IsSpecial(data[run])) ++run;
    if (run > pos_) {
      line.append(data + pos_, run - pos_);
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
      return;
    }
    line += b;
    lf_in_data = false;
  }
}

}  // namespace veln
