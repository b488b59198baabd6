// Reading text files line by line, as the address book has always read them.
//
// A line ends at CR; an LF right after that CR belongs to the line end. An
// LF that does not follow a line-ending CR is part of the line, and so is a
// CR right after such an LF. NUL bytes are dropped wherever they stand and
// a byte 0x1A ends the text. A last line without CR runs to the end.
//
// A reader may keep only the first bytes of each line (whole Shift-JIS
// characters, at most `max_line` bytes); the rest of a longer line is read
// past, so hostile lines cost no memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veln {

class LineReader {
 public:
  explicit LineReader(std::string_view bytes, std::size_t max_line = std::string_view::npos)
      : bytes_(bytes), max_line_(max_line) {}
  // False at the end of the text (nothing left to read).
  bool AtEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == '\x1A'; }
  // The next line; empty at the end.
  std::string Next();
  // The same into `line`, whose storage is reused.
  void NextInto(std::string& line);
  // Whether the line last read was longer than the reader keeps.
  bool LastLineCut() const { return cut_; }

 private:
  std::string_view bytes_;
  std::size_t max_line_;
  std::size_t pos_ = 0;
  bool skip_lf_ = false;  // the last line ended with a CR
  bool cut_ = false;
};

}  // namespace veln
