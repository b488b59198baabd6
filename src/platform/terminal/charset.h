// The terminal's charset: which one the locale names, and the conversion
// of text between it and the machine's Shift-JIS, both ways.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veln::terminal {

// The character set of the terminal's text, taken from the locale.
enum class Charset { kUtf8, kEucJp, kShiftJis };

// A charset by its name ("eucJP", "SJIS", "UTF-8"); UTF-8 for any other.
Charset CharsetNamed(std::string_view name);
// The charset of the locale's terminal text (LC_ALL, LC_CTYPE, LANG).
Charset LocaleCharset();

// The charset the terminal is written in, and a note for standard error
// (plain ASCII) when the choice was not the user's: the locale names no
// charset that can show Japanese, or VELN_CHARSET names none of the three.
struct CharsetChoice {
  Charset charset = Charset::kUtf8;
  std::string note;
};
CharsetChoice ChooseCharset();

// One Unicode character in the charset; empty when it has none.
std::string EncodeChar(Charset charset, char32_t c);
// A Shift-JIS text in the charset; characters it cannot hold are left out.
std::string ToTerminalText(Charset charset, std::string_view sjis_text);

// One typed character that does not begin with an ASCII byte, read from
// the start of `bytes`.
struct TypedChar {
  enum class Kind { kKey, kNothing, kUnencodable };
  std::size_t used = 0;  // bytes taken; 0: the character is not complete yet
  Kind kind = Kind::kNothing;
  std::string sjis;  // kKey: the character in Shift-JIS
};
// `give_up`: no more bytes are coming, so an incomplete character is dropped.
TypedChar ReadTypedChar(Charset charset, std::string_view bytes, bool give_up);

}  // namespace veln::terminal
