#include "screen/key_reader.h"

#include <array>

namespace veln {

namespace {

struct KeyRow {
  std::string_view name;
  int extended;  // -1: none
  int control;   // -1: none
};

// The key table, in the order it is tested.
constexpr std::array<KeyRow, 24> kKeyTable = {{
    {"F1", 0x3B, -1},         {"F2", 0x3C, -1},         {"F3", 0x3D, -1},
    {"F4", 0x3E, -1},         {"F5", 0x3F, -1},         {"F6", 0x40, -1},
    {"F7", 0x41, -1},         {"F8", 0x42, -1},         {"F9", 0x43, -1},
    {"F10", 0x44, -1},        {"ESC", -1, 0x1B},        {"RETURN", -1, 0x0D},
    {"BS", -1, 0x08},         {"TAB", -1, 0x09},        {"\x81\xAA", 0x48, 0x05},
    {"\x81\xA9", 0x4B, 0x13}, {"\x81\xA8", 0x4D, 0x04}, {"HELP", 0x4F, -1},
    {"\x81\xAB", 0x50, 0x18}, {"RUP", 0x51, 0x03},      {"RDOWN", 0x49, 0x12},
    {"CLR", 0x47, -1},        {"INS", 0x52, -1},        {"DEL", 0x53, 0x07},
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

std::string ReadKey(State& s) {
  s.KeyName.clear();
  std::string value;
  while (value.empty()) value = s.machine.keyboard.Wait();
  if (auto name = NameOfKey(value); !name.empty()) {
    s.KeyName = name;
    return {};
  }
  // Byte-wise "greater than the single byte 0x1F": any first byte from 0x20 up.
  if (static_cast<unsigned char>(value[0]) > 0x1F) return value;
  return {};
}

void WaitAnyKey(State& s) {
  std::string value;
  while (value.empty()) value = s.machine.keyboard.Wait();
}

}  // namespace veln
