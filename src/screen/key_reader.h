// Reading keys: every interactive screen takes its keys through ReadKey.
//
// A key is either a named key (function keys, cursor keys, RETURN, ESC and
// a few editing keys), reported in KeyName, or a character key, whose text
// (one byte, or two for a double-byte character) ReadKey returns.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

// The key values the console delivers: extended keys are 0x00 and a code.
namespace keys {
inline std::string Extended(unsigned char code) {
  return std::string{'\0', static_cast<char>(code)};
}
inline const std::string kF1 = Extended(0x3B), kF2 = Extended(0x3C), kF3 = Extended(0x3D),
                         kF4 = Extended(0x3E), kF5 = Extended(0x3F), kF6 = Extended(0x40),
                         kF7 = Extended(0x41), kF8 = Extended(0x42), kF9 = Extended(0x43),
                         kF10 = Extended(0x44);
inline const std::string kUp = Extended(0x48), kLeft = Extended(0x4B), kRight = Extended(0x4D),
                         kDown = Extended(0x50), kHelp = Extended(0x4F), kRollUp = Extended(0x51),
                         kRollDown = Extended(0x49), kHomeClr = Extended(0x47),
                         kIns = Extended(0x52), kDel = Extended(0x53);
inline const std::string kEsc = "\x1B", kReturn = "\r", kBs = "\x08", kTab = "\t";
}  // namespace keys

// The names of the arrow keys (full-width arrows, Shift-JIS).
inline const std::string kUpName = "\x81\xAA", kDownName = "\x81\xAB", kLeftName = "\x81\xA9",
                         kRightName = "\x81\xA8";

// The KeyName of a key value, or empty for a character or an unnamed key.
std::string_view NameOfKey(std::string_view value);

// Waits for one key; sets KeyName and returns the character text (or empty).
std::string ReadKey(State& s);

// Waits for any key and throws it away; KeyName is left as it was.
void WaitAnyKey(State& s);

}  // namespace veln
