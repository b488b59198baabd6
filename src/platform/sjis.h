// Shift-JIS text: the rules every part of the address book shares.
//
// Texts are byte strings (std::string used as bytes). A lead byte is
// 0x81-0x9F or 0xE0-0xFC and the byte after it belongs to the same
// character. Widths and cuts count bytes; iteration takes whole characters.
// Conversion to and from Unicode happens only at the edges (terminal output,
// typed text, host file names) and lives in the second half of this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sjis {

constexpr bool IsLead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsLead(char b) { return IsLead(static_cast<unsigned char>(b)); }

// A byte that can follow a lead byte as the second half of its character.
constexpr bool IsTrail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool IsTrail(char b) { return IsTrail(static_cast<unsigned char>(b)); }

// The NEC box-drawing row: the double-byte codes 0x86A2-0x86ED are the
// characters U+2500-U+254B, in order (0x86A2+n is U+2500+n).
constexpr unsigned kBoxCodeFirst = 0x86A2, kBoxCodeLast = 0x86ED;
constexpr char32_t kBoxCharFirst = 0x2500, kBoxCharLast = kBoxCharFirst + (kBoxCodeLast - kBoxCodeFirst);
constexpr bool IsBoxCode(unsigned code) { return code >= kBoxCodeFirst && code <= kBoxCodeLast; }
constexpr bool IsBoxCode(unsigned char lead, unsigned char trail) {
  return IsBoxCode(lead * 256u + trail);
}
constexpr bool IsBoxChar(char32_t c) { return c >= kBoxCharFirst && c <= kBoxCharLast; }
constexpr char32_t BoxCharOf(unsigned code) { return kBoxCharFirst + (code - kBoxCodeFirst); }
constexpr unsigned BoxCodeOf(char32_t c) { return kBoxCodeFirst + (c - kBoxCharFirst); }

// The double-byte codes as a dense index, lead byte by lead byte, for tables
// of every code: 60 lead bytes, 188 trail bytes each.
constexpr std::size_t kLeadBytes = 60, kTrailBytes = 188;
constexpr std::size_t DoubleByteIndex(unsigned char lead, unsigned char trail) {
  return (lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31u) * kTrailBytes +
         (trail <= 0x7E ? trail - 0x40u : trail - 0x80u + 63u);
}

// The Shift-JIS bytes of a JIS X 0208 character by its row and cell byte
// (0x21-0x7E each), as EUC-JP carries them less 0x80.
constexpr std::array<unsigned char, 2> FromJis(unsigned char row, unsigned char cell) {
  unsigned lead = ((row + 1u) >> 1) + (row <= 0x5E ? 0x70u : 0xB0u);
  unsigned trail = (row & 1) ? cell + (cell >= 0x60 ? 0x20u : 0x1Fu) : cell + 0x7Eu;
  return {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
}

// The other way: the JIS row and cell of a double-byte code (rows past 0x7E
// for the lead bytes past JIS X 0208's).
constexpr std::array<unsigned, 2> ToJis(unsigned char lead, unsigned char trail) {
  unsigned row = (lead <= 0x9F ? lead - 0x70u : lead - 0xB0u) * 2 - 1;
  if (trail >= 0x9F) return {row + 1, trail - 0x7Eu};
  return {row, trail - (trail >= 0x80 ? 0x20u : 0x1Fu)};
}

// Bytes of the character that starts at `pos`: 2 for a lead byte with a byte
// after it, else 1 (a lead byte at the very end stands alone).
constexpr std::size_t CharBytes(std::string_view s, std::size_t pos) {
  return (IsLead(s[pos]) && pos + 1 < s.size()) ? 2 : 1;
}

// Number of characters; a lead byte at the very end, with no trail byte, is not counted.
std::size_t CharCount(std::string_view s);
// The first character, the last character, all but the first and all but the last.
std::string_view FirstChar(std::string_view s);
std::string_view LastChar(std::string_view s);
std::string_view AllButFirst(std::string_view s);
std::string_view AllButLast(std::string_view s);
// True when `pos` starts a character (is not the trail byte of a double-byte character).
bool IsCharBoundary(std::string_view s, std::size_t pos);

// Removes trailing half-width (0x20) and full-width (0x81 0x40) spaces, in any mix.
std::string_view TrimRight(std::string_view s);
// The text padded with spaces and cut to exactly `width` bytes (a byte-wise cut).
std::string Fit(std::string_view s, std::size_t width);
// The same, but never cutting a double-byte character: a character that
// would straddle the end is left out and its place filled with a space.
std::string FitWhole(std::string_view s, std::size_t width);
// Single-byte a-z to A-Z; the bytes of double-byte characters are left alone.
std::string UpperAscii(std::string_view s);

// ---- Unicode at the edges ------------------------------------------------

// The Unicode character of one Shift-JIS character (1 or 2 bytes), from CP932
// plus the NEC box-drawing row 0x86A2-0x86ED (0x86A2+n is U+2500+n).
// Returns nullopt for a code that has no character.
std::optional<char32_t> Decode(std::string_view one_char);
// The Shift-JIS bytes of one Unicode character, or nullopt if Shift-JIS cannot hold it.
std::optional<std::string> Encode(char32_t c);

// The bytes of one Unicode character in CP932 as the C library's iconv has
// it (without the NEC box row and the JIS Roman readings Encode adds), or
// empty when CP932 cannot hold it.
std::string EncodeCp932(char32_t c);

// Both directions come from tables built into the program, written at build
// time from iconv (sjis_tables_gen.cc); nothing is loaded when it runs.

// Whole texts. ToUtf8 writes U+FFFD for bytes that are no character; FromUtf8
// fails (nullopt) when any character cannot be held.
std::string ToUtf8(std::string_view s);
std::optional<std::string> FromUtf8(std::string_view utf8);

// The Shift-JIS bytes of a text written in UTF-8 in the source, converted
// once and kept (the program's own messages). Aborts on a character that
// Shift-JIS cannot hold: that is a fault in the program, not in its input.
const std::string& Lit(const char* utf8);

// UTF-8 helpers shared by the edges.
void AppendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 character at `pos`; returns its code and advances `pos`.
// Malformed input gives U+FFFD and advances one byte. `complete` is false when
// the text ends inside a character.
char32_t NextUtf8(std::string_view s, std::size_t& pos, bool* complete = nullptr);

}  // namespace sjis
