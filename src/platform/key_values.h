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

// A key value known when the program is built: one or two bytes, kept
// as they are (no constructor runs at the start). It reads as a
// std::string_view and converts to a std::string where one is wanted.
class KeyValue {
 public:
  constexpr KeyValue(char only) : bytes_{only, 0}, size_(1) {}
  constexpr KeyValue(char first, char second) : bytes_{first, second}, size_(2) {}
  constexpr operator std::string_view() const { return {bytes_, size_}; }
  operator std::string() const { return std::string(bytes_, size_); }
  constexpr std::string_view view() const { return *this; }
  friend constexpr bool operator==(const KeyValue& a, std::string_view b) { return a.view() == b; }

 private:
  char bytes_[2];
  std::size_t size_;
};

constexpr KeyValue ExtendedKey(unsigned char c) { return KeyValue('\0', static_cast<char>(c)); }
inline std::string Extended(unsigned char c) { return ExtendedKey(c); }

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

inline constexpr KeyValue kF1 = ExtendedKey(code::kF1), kF2 = ExtendedKey(code::kF1 + 1),
                          kF3 = ExtendedKey(code::kF1 + 2), kF4 = ExtendedKey(code::kF1 + 3),
                          kF5 = ExtendedKey(code::kF1 + 4), kF6 = ExtendedKey(code::kF1 + 5),
                          kF7 = ExtendedKey(code::kF1 + 6), kF8 = ExtendedKey(code::kF1 + 7),
                          kF9 = ExtendedKey(code::kF1 + 8), kF10 = ExtendedKey(code::kF1 + 9);
inline constexpr KeyValue kUp = ExtendedKey(code::kUp), kLeft = ExtendedKey(code::kLeft),
                          kRight = ExtendedKey(code::kRight), kDown = ExtendedKey(code::kDown),
                          kHelp = ExtendedKey(code::kHelp), kRollUp = ExtendedKey(code::kRollUp),
                          kRollDown = ExtendedKey(code::kRollDown),
                          kHomeClr = ExtendedKey(code::kHomeClr), kIns = ExtendedKey(code::kIns),
                          kDel = ExtendedKey(code::kDel);
inline constexpr KeyValue kEsc(kEscByte), kReturn(kReturnByte), kBs(kBsByte), kTab(kTabByte);

}  // namespace veln::keys
