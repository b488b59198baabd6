/*
 * Turns raw key values into names or text through one table, with room for a single value held
 * back in PendingKey. Reading, waiting and peeking all go through NextKeyValue, which takes the
 * held value before asking the keyboard, so a peeked or returned key comes next. A second
 * UnreadKey before a read replaces the first.
 */
#include "screen/key_reader.h"

#include <array>
#include <utility>

namespace veln {

namespace {

// A key matches by either code: `extended` is the byte after a leading zero, `control` a value of
// one byte. The up arrow is thus zero and kUp, or 0x05 alone.
struct KeyRow {
  std::string_view name;
  int extended;  // -1: none
  int control;   // -1: none
};

// The key table, in the order it is tested.
namespace k = keys::code;
constexpr std::array<KeyRow, 24> kKeyTable = {{
    {"F1", k::kF1, -1},
    {"F2", k::kF1 + 1, -1},
    {"F3", k::kF1 + 2, -1},
    {"F4", k::kF1 + 3, -1},
    {"F5", k::kF1 + 4, -1},
    {"F6", k::kF1 + 5, -1},
    {"F7", k::kF1 + 6, -1},
    {"F8", k::kF1 + 7, -1},
    {"F9", k::kF1 + 8, -1},
    {"F10", k::kF1 + 9, -1},
    {"ESC", -1, keys::kEscByte},
    {"RETURN", -1, keys::kReturnByte},
    {"BS", -1, keys::kBsByte},
    {"TAB", -1, keys::kTabByte},
    {"\x81\xAA", k::kUp, 0x05},
    {"\x81\xA9", k::kLeft, 0x13},
    {"\x81\xA8", k::kRight, 0x04},
    {"HELP", k::kHelp, -1},
    {"\x81\xAB", k::kDown, 0x18},
    {"RUP", k::kRollUp, 0x03},
    {"RDOWN", k::kRollDown, 0x12},
    {"CLR", k::kHomeClr, -1},
    {"INS", k::kIns, -1},
    {"DEL", k::kDel, 0x07},
}};

}  // namespace

std::string_view NameOfKey(std::string_view v) {
  for (const auto& row : kKeyTable) {
    if (row.extended >= 0 && v.size() == 2 && v[0] == '\0' &&
        static_cast<unsigned char>(v[1]) == row.extended)
      return row.name;
    if (row.control >= 0 && v.size() == 1 && static_cast<unsigned char>(v[0]) == row.control)
      return row.name;
  }
  return {};
}

namespace {

// Emptying PendingKey here delivers a held key just once. The result is never empty, which lets
// ReadKey look at value[0].
std::string NextKeyValue(State& s) {
  std::string value = std::exchange(s.PendingKey, {});
  while (value.empty()) value = s.machine.keyboard.Wait();
  return value;
}

}  // namespace

std::string ReadKey(State& s) {
  s.KeyName.clear();
  std::string value = NextKeyValue(s);
  if (keys::IsPaste(value)) {
    s.KeyName = kPasteName;
    return std::string(keys::PastedText(value));
  }
  if (auto name = NameOfKey(value); !name.empty()) {
    s.KeyName = name;
    return {};
  }
  // Byte-wise "greater than the single byte 0x1F": any first byte from 0x20 up.
  if (static_cast<unsigned char>(value[0]) > 0x1F) return value;
  // A control byte or extended key outside the table ends here, with both KeyName and the text
  // empty.
  return {};
}

void WaitAnyKey(State& s) { NextKeyValue(s); }

std::string PeekKey(State& s) {
  std::string value = NextKeyValue(s);
  s.PendingKey = value;
  return value;
}

void UnreadKey(State& s, std::string value) { s.PendingKey = std::move(value); }

}  // namespace veln
