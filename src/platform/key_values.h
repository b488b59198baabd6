// The machine's key values, as its console delivers them: one key is one
// byte, a double-byte Shift-JIS character, or 0x00 followed by the key's
// extended code. Every part that makes or reads key values takes them from
// here.
#pragma once

#include <string>
#include <string_view>

namespace veln::keys {

// The extended codes: the byte after 0x00.
namespace code {
// F1-F10 are kF1 + 0 .. kF1 + 9; with SHIFT kShiftF1 + n, with CTRL kCtrlF1 + n.
inline constexpr unsigned char kF1 = 0x3B, kShiftF1 = 0x54, kCtrlF1 = 0x5E;
// vf1 and vf2 (the keys right of F10), plain, with SHIFT and with CTRL.
inline constexpr unsigned char kVf1 = 0x85, kVf2 = 0x86, kShiftVf1 = 0x87, kShiftVf2 = 0x88,
                               kCtrlVf1 = 0x89, kCtrlVf2 = 0x8A;
inline constexpr unsigned char kUp = 0x48, kLeft = 0x4B, kRight = 0x4D, kDown = 0x50;
inline constexpr unsigned char kHomeClr = 0x47, kShiftHomeClr = 0x77, kHelp = 0x4F,
                               kRollUp = 0x51, kRollDown = 0x49, kIns = 0x52, kDel = 0x53;
// Not a key of the old machine: a paste from the terminal (see Paste).
inline constexpr unsigned char kPaste = 0xFE;
}  // namespace code

// The single-byte keys.
inline constexpr char kEscByte = 0x1B, kReturnByte = 0x0D, kBsByte = 0x08, kTabByte = 0x09;

inline std::string Extended(unsigned char c) { return std::string{'\0', static_cast<char>(c)}; }

// A text pasted into the terminal, as one key value: 0x00 kPaste, then the
// text in Shift-JIS. It holds no control characters (line ends and the
// like are left out); kRefusedByte stands for each character the machine
// cannot hold. The console hands it over only to a line editor.
inline constexpr char kRefusedByte = 0x7F;
inline std::string Paste(std::string_view sjis_text) {
  return Extended(code::kPaste) + std::string(sjis_text);
}
inline bool IsPaste(std::string_view value) {
  return value.size() >= 2 && value[0] == '\0' &&
         static_cast<unsigned char>(value[1]) == code::kPaste;
}
inline std::string_view PastedText(std::string_view value) { return value.substr(2); }

// Fn (1-10) plain, with SHIFT or with CTRL.
inline std::string FunctionKey(int n, bool shift = false, bool ctrl = false) {
  unsigned char first = ctrl ? code::kCtrlF1 : shift ? code::kShiftF1 : code::kF1;
  return Extended(static_cast<unsigned char>(first + n - 1));
}

inline const std::string kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                         kF4 = FunctionKey(4), kF5 = FunctionKey(5), kF6 = FunctionKey(6),
                         kF7 = FunctionKey(7), kF8 = FunctionKey(8), kF9 = FunctionKey(9),
                         kF10 = FunctionKey(10);
inline const std::string kUp = Extended(code::kUp), kLeft = Extended(code::kLeft),
                         kRight = Extended(code::kRight), kDown = Extended(code::kDown),
                         kHelp = Extended(code::kHelp), kRollUp = Extended(code::kRollUp),
                         kRollDown = Extended(code::kRollDown),
                         kHomeClr = Extended(code::kHomeClr), kIns = Extended(code::kIns),
                         kDel = Extended(code::kDel);
inline const std::string kEsc(1, kEscByte), kReturn(1, kReturnByte), kBs(1, kBsByte),
    kTab(1, kTabByte);

}  // namespace veln::keys
