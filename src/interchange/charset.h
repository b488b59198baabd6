// Texts in the charsets contacts arrive in, to UTF-8, and UTF-8 to the
// book's Shift-JIS one character at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln::card {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);
// Whether the bytes are Shift-JIS characters, every one of them decodable.
bool IsShiftJis(std::string_view bytes);

enum class DecodeStatus { kOk, kUnknownCharset, kInvalid };
struct Decoded {
  DecodeStatus status;
  std::string utf8;
};
// The UTF-8 text of bytes in a charset named as vCard names it ("UTF-8",
// "SHIFT_JIS", "ISO-8859-1", ...). The Shift-JIS family decodes as the book
// does, so a text read back from an export is the card's text.
Decoded DecodeCharset(std::string_view charset, std::string_view bytes);

// The Shift-JIS bytes of one Unicode character, or nullopt. Characters that
// other converters give for the same JIS code (WAVE DASH for 〜, MINUS SIGN,
// DOUBLE VERTICAL LINE, the Latin-1 cent, pound and not signs, EM DASH)
// are taken as that code.
std::optional<std::string> ShiftJisOf(char32_t c);

// ASCII letters upper-cased, every other byte as it is (property and
// parameter names, charset names).
std::string UpperAscii(std::string_view s);

}  // namespace veln::card
