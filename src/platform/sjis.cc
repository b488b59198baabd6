/*
 * Measures, cuts, pads and converts Shift-JIS byte strings. Character limits are found by stepping
 * from the start with CharBytes, since a byte alone does not tell whether it is a lead or a trail;
 * the functions returning a string_view point into the caller's text. Conversion goes character by
 * character: ToUtf8 feeds Decode into AppendUtf8, FromUtf8 feeds NextUtf8 into Encode, and both
 * directions search the included tables. Lit's cache is the only state kept between calls.
 */
#include "platform/sjis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace sjis {

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (IsLead(s[i]) && i + 1 >= s.size()) break;  // a lone lead byte at the end
    i += CharBytes(s, i);
    ++n;
  }
  return n;
}

std::string_view FirstChar(std::string_view s) {
  // CharBytes reads s[pos], so an empty text must return before it; AllButFirst relies on this
  // too.
  if (s.empty()) return s;
  return s.substr(0, CharBytes(s, 0));
}

std::string_view LastChar(std::string_view s) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); i += CharBytes(s, i)) start = i;
  return s.substr(start);
}

std::string_view AllButFirst(std::string_view s) { return s.substr(FirstChar(s).size()); }

std::string_view AllButLast(std::string_view s) {
  return s.substr(0, s.size() - LastChar(s).size());
}

// The walk jumps over trail bytes: with one double-byte character, pos 1 gives false because i
// goes from 0 to 2. The end of the text counts as a boundary, a position past it does not.
bool IsCharBoundary(std::string_view s, std::size_t pos) {
  std::size_t i = 0;
  while (i < pos && i < s.size()) i += CharBytes(s, i);
  return i == pos;
}

std::string_view TrimRight(std::string_view s) {
  // Scanning backwards is unsafe in Shift-JIS (0x40 is a valid trail byte),
  // so find where the run of trailing blanks starts by walking forwards.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharBytes(s, i);
    bool blank = (n == 1 && s[i] == ' ') ||
                 (n == 2 && static_cast<unsigned char>(s[i]) == 0x81 && s[i + 1] == 0x40);
    i += n;
    // Blanks inside the text are kept once a later character moves keep past them; a text of
    // blanks alone leaves it at 0.
    if (!blank) keep = i;
  }
  return s.substr(0, keep);
}

std::string Fit(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// With two double-byte characters and width 3, end stops at 2 and Fit adds one space.
std::string FitWhole(std::string_view s, std::size_t width) {
  std::size_t end = 0;
  while (end < s.size() && end + CharBytes(s, end) <= width) end += CharBytes(s, end);
  return Fit(s.substr(0, end), width);
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size();) {
    std::size_t n = CharBytes(out, i);
    // The n == 1 test matters because 0x61-0x7A are also valid trail bytes.
    if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    i += n;
  }
  return out;
}

// ---- Unicode ------------------------------------------------------------

namespace {

#include "platform/sjis_tables.inc"

}  // namespace

std::optional<char32_t> Decode(std::string_view ch) {
  if (ch.size() == 1) {
    unsigned char b = static_cast<unsigned char>(ch[0]);
    if (b < 0x80) return b;
    if (b >= 0xA1 && b <= 0xDF) return static_cast<char32_t>(0xFF61 + (b - 0xA1));
    return std::nullopt;
  }
  // DoubleByteIndex checks no ranges, so both bytes must pass here before they index the table.
  if (ch.size() != 2 || !IsLead(ch[0]) || !IsTrail(ch[1])) return std::nullopt;
  char16_t c = kDoubleByteChars[DoubleByteIndex(static_cast<unsigned char>(ch[0]),
                                                static_cast<unsigned char>(ch[1]))];
  if (c == 0) return std::nullopt;
  return c;
}

std::string EncodeCp932(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  // Must precede the cast to char16_t below, which would turn 0x13000 into 0x3000 and find the
  // wrong character.
  if (c > 0xFFFF) return {};
  const char16_t* end = std::end(kEncodedChars);
  // The binary search needs kEncodedChars in ascending order, with kEncodedCodes parallel to it.
  const char16_t* at = std::lower_bound(std::begin(kEncodedChars), end, static_cast<char16_t>(c));
  if (at == end || *at != c) return {};
  unsigned code = kEncodedCodes[at - std::begin(kEncodedChars)];
  if (code < 0x100) return std::string(1, static_cast<char>(code));
  return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

std::optional<std::string> Encode(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c >= 0xFF61 && c <= 0xFF9F) return std::string(1, static_cast<char>(0xA1 + (c - 0xFF61)));
  if (c == 0xA5) return std::string("\x5C");    // the yen sign of Japanese keyboards
  if (c == 0x203E) return std::string("\x7E");  // overline, the JIS Roman tilde
  // CP932 is asked before the box row, so a box character it holds gets its CP932 code, and a box
  // code passed through Decode may come back different.
  if (std::string out = EncodeCp932(c); !out.empty()) return out;
  if (IsBoxChar(c)) {
    unsigned code = BoxCodeOf(c);
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+3042 becomes 0xE3 0x81 0x82: the top 4 bits, then 6 and 6.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t NextUtf8(std::string_view s, std::size_t& pos, bool* complete) {
  if (complete) *complete = true;
  unsigned char b = static_cast<unsigned char>(s[pos]);
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0) {
    ++pos;
    return 0xFFFD;
  }
  // A three-byte lead at 0 in a two-byte text gives 0 + 2 >= 2, so it is incomplete.
  if (pos + static_cast<std::size_t>(extra) >= s.size()) {
    if (complete) *complete = false;
    ++pos;
    return 0xFFFD;
  }
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int i = 1; i <= extra; ++i) {
    unsigned char cb = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((cb >> 6) != 2) {
      // Only the lead is skipped, so in 0xE3 0x41 the "A" is still read next.
      ++pos;
      return 0xFFFD;
    }
    c = (c << 6) | (cb & 0x3F);
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

// The cache is keyed by the pointer, not the text, so the argument must stay in place unchanged,
// as a string literal does. Returned references stay valid: entries are never erased, and an
// unordered_map does not move its elements when it grows.
const std::string& Lit(const char* utf8) {
  static std::mutex mu;
  static std::unordered_map<const char*, std::string> cache;
  std::lock_guard lock(mu);
  auto it = cache.find(utf8);
  if (it != cache.end()) return it->second;
  auto bytes = FromUtf8(utf8);
  if (!bytes) std::abort();
  return cache.emplace(utf8, std::move(*bytes)).first->second;
}

std::string ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = CharBytes(s, i);
    auto c = Decode(s.substr(i, n));
    AppendUtf8(out, c ? *c : 0xFFFD);
    i += n;
  }
  return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    bool complete = true;
    char32_t c = NextUtf8(utf8, i, &complete);
    // A genuine U+FFFD in the input fails as well, as it looks the same as malformed bytes.
    if (!complete || c == 0xFFFD) return std::nullopt;
    auto bytes = Encode(c);
    if (!bytes) return std::nullopt;
    out += *bytes;
  }
  return out;
}

}  // namespace sjis
