#include "platform/text_screen.h"

#include <algorithm>

#include "platform/sjis.h"

namespace veln {

void TextScreen::Clear() {
  ++generation_;
  cells_.fill(Cell{' ', Colour{7, 0}});
  row_generation_.fill(generation_);
  row_ = 1;
  column_ = 1;
  pending_wrap_ = false;
}

void TextScreen::Locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  pending_wrap_ = false;
  ++generation_;
}

void TextScreen::SetColour(int fg, int bg) {
  colour_ = Colour{static_cast<std::uint8_t>(fg & 0x0F), static_cast<std::uint8_t>(bg & 0x0F)};
}

void TextScreen::Write(std::string_view bytes) {
  ++generation_;
  // A lead byte and a trail byte written one after the other in one write
  // are the two halves of one character; any other byte stands alone.
  Half next = Half::kNone;
  auto half_at = [&](std::size_t i) {
    Half half = next;
    next = Half::kNone;
    if (half == Half::kNone && sjis::IsLead(bytes[i]) && i + 1 < bytes.size() &&
        sjis::IsTrail(bytes[i + 1])) {
      half = Half::kFirst;
      next = Half::kSecond;
    }
    return half;
  };
  if (!pending_wrap_ && !bytes.empty() && column_ + bytes.size() <= kColumns + 1) {
    // The whole text on the cursor's row (most writes): the wrap is
    // watched for once, after its last byte.
    Cell* row = &cells_[Index(row_, column_)];
    for (std::size_t i = 0; i < bytes.size(); ++i) row[i] = Cell{bytes[i], colour_, half_at(i)};
    row_generation_[static_cast<std::size_t>(row_ - 1)] = generation_;
    column_ += static_cast<int>(bytes.size());
    if (column_ > kColumns) {
      // The last column written: on to the next row, or at the bottom the
      // wrap waits for the next byte (the screen does not scroll for it).
      if (row_ < kRows) {
        ++row_;
        column_ = 1;
      } else {
        column_ = kColumns;
        pending_wrap_ = true;
      }
    }
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Half half = half_at(i);
    if (pending_wrap_) {
      ScrollUp();
      row_ = kRows;
      column_ = 1;
      pending_wrap_ = false;
    }
    cells_[Index(row_, column_)] = Cell{bytes[i], colour_, half};
    row_generation_[static_cast<std::size_t>(row_ - 1)] = generation_;
    if (column_ < kColumns) {
      ++column_;
    } else if (row_ < kRows) {
      ++row_;
      column_ = 1;
    } else {
      pending_wrap_ = true;  // the screen does not scroll for the last cell
    }
  }
}

void TextScreen::NewLine() {
  ++generation_;
  if (pending_wrap_) {
    pending_wrap_ = false;
  }
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
  column_ = 1;
}

void TextScreen::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', Colour{7, 0}});
  row_generation_.fill(generation_);
}

std::string TextScreen::RowBytes(int row) const {
  std::string out;
  out.reserve(kColumns);
  for (int c = 1; c <= kColumns; ++c) out += At(row, c).byte;
  return out;
}

}  // namespace veln
