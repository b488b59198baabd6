#include "store/text_lines.h"

#include <algorithm>

#include "platform/sjis.h"

namespace veln {

namespace {
// The bytes the line rules look at: CR, LF, NUL and 0x1A.
struct SpecialBytes {
  bool is[256] = {};
  constexpr SpecialBytes() { is[0x0D] = is[0x0A] = is[0x00] = is[0x1A] = true; }
};
constexpr SpecialBytes kSpecial;
inline bool IsSpecial(char b) { return kSpecial.is[static_cast<unsigned char>(b)]; }
}  // namespace

std::string LineReader::Next() {
  std::string line;
  NextInto(line);
  return line;
}

namespace {

// Drops a lead byte left alone at the end of a line that was cut.
void EndOnWholeCharacter(std::string& line) {
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t n = sjis::CharBytes(line, i);
    if (n == 1 && sjis::IsLead(line[i])) {
      line.resize(i);
      return;
    }
    i += n;
  }
}

}  // namespace

void LineReader::NextInto(std::string& line) {
  line.clear();
  bool& cut = cut_;
  cut = false;
  // Adds bytes to the line as far as it may hold them.
  auto keep = [&](const char* data, std::size_t n) {
    std::size_t room = max_line_ - std::min(max_line_, line.size());
    if (n > room) cut = true;
    line.append(data, std::min(n, room));
  };
  struct EndCut {
    std::string& line;
    const bool& cut;
    ~EndCut() {
      if (cut) EndOnWholeCharacter(line);
    }
  } end_cut{line, cut};
  bool lf_in_data = false;
  while (pos_ < bytes_.size()) {
    // A run of ordinary bytes goes in at once (the search reads nine whole
    // files at a time).
    std::size_t run = pos_;
    const std::size_t size = bytes_.size();
    const char* data = bytes_.data();
    while (run < size && !IsSpecial(data[run])) ++run;
    if (run > pos_) {
      keep(data + pos_, run - pos_);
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
      keep(&b, 1);
      lf_in_data = true;
      continue;
    }
    skip_lf_ = false;
    if (b == '\r') {
      if (lf_in_data) {
        keep(&b, 1);
        lf_in_data = false;
        continue;
      }
      skip_lf_ = true;
      return;
    }
    keep(&b, 1);
    lf_in_data = false;
  }
}

}  // namespace veln
