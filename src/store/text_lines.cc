#include "store/text_lines.h"

namespace veln {

std::string LineReader::Next() {
  std::string line;
  bool lf_in_data = false;
  while (pos_ < bytes_.size()) {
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
