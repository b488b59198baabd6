// Reading text files line by line, as the address book has always read them.
//
// A line ends at CR; an LF right after that CR belongs to the line end. An
// LF that does not follow a line-ending CR is part of the line, and so is a
// CR right after such an LF. NUL bytes are dropped wherever they stand and
// a byte 0x1A ends the text. A last line without CR runs to the end.
#pragma once

#include <string>
#include <string_view>

namespace veln {

class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
  // False at the end of the text (nothing left to read).
  bool AtEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == '\x1A'; }
  // The next line; empty at the end.
  std::string Next();
  // The same into `line`, whose storage is reused.
  void NextInto(std::string& line);

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool skip_lf_ = false;  // the last line ended with a CR
};

}  // namespace veln
