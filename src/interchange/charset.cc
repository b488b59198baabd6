/*
 * Brings incoming bytes to UTF-8 and takes single characters on to Shift-JIS. DecodeCharset
 * upper-cases the charset name and picks one of three ways: a mere check for UTF-8 and ASCII, the
 * sjis functions for the Shift-JIS family, iconv for other names. A failed decoding returns its
 * status with an empty text, never a partial one.
 */
#include "interchange/charset.h"

#include <iconv.h>

#include <cerrno>

#include "platform/sjis.h"

namespace veln::card {

// Rebuilds each code point and compares it with the smallest one its length may carry: C0 80 gives
// 0, below 0x80, and is refused as overlong.
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int extra;
    char32_t c, min;
    if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // The last byte needed is at i + extra, so a character cut short by the end is refused before
    // it is read.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

bool IsShiftJis(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // A lead byte at the very end has no second byte, so it is refused before its length is taken.
    if (sjis::IsLead(s[i]) && i + 1 >= s.size()) return false;
    const std::size_t n = sjis::CharBytes(s, i);
    if (!sjis::Decode(s.substr(i, n))) return false;
    i += n;
  }
  return true;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

namespace {

bool IsShiftJisName(const std::string& n) {
  return n == "SHIFT_JIS" || n == "SHIFT-JIS" || n == "SJIS" || n == "X-SJIS" || n == "CP932" ||
         n == "WINDOWS-31J" || n == "MS_KANJI" || n == "CSSHIFTJIS" || n == "MS932";
}

Decoded ByIconv(const std::string& charset, std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return {DecodeStatus::kUnknownCharset, {}};
  std::string out;
  std::string in(bytes);
  char* ip = in.data();
  std::size_t il = in.size();
  char buf[4096];
  bool ok = true;
  while (il > 0) {
    char* op = buf;
    std::size_t ol = sizeof buf;
    std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, sizeof buf - ol);
    // E2BIG only means that buf is full; iconv has moved ip and il on, so the loop continues from
    // there. Other errors, a character cut short included, make the whole text invalid.
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {  // the shift state's end (ISO-2022-JP)
    char* op = buf;
    std::size_t ol = sizeof buf;
    iconv(cd, nullptr, nullptr, &op, &ol);
    out.append(buf, sizeof buf - ol);
  }
  iconv_close(cd);
  if (!ok) return {DecodeStatus::kInvalid, {}};
  return {DecodeStatus::kOk, std::move(out)};
}

}  // namespace

Decoded DecodeCharset(std::string_view charset, std::string_view bytes) {
  const std::string name = UpperAscii(charset);
  // Text labelled ASCII may hold any valid UTF-8.
  if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII") {
    if (!IsUtf8(bytes)) return {DecodeStatus::kInvalid, {}};
    return {DecodeStatus::kOk, std::string(bytes)};
  }
  if (IsShiftJisName(name)) {
    if (!IsShiftJis(bytes)) return {DecodeStatus::kInvalid, {}};
    return {DecodeStatus::kOk, sjis::ToUtf8(bytes)};
  }
  return ByIconv(name, bytes);
}

std::optional<std::string> ShiftJisOf(char32_t c) {
  // The character itself is tried first; the substitutes below serve only those the table lacks.
  if (auto b = sjis::Encode(c)) return b;
  char32_t alt = 0;
  switch (c) {
    case 0x301C:
      alt = 0xFF5E;
      break;  // 〜
    case 0x2016:
      alt = 0x2225;
      break;  // ‖
    case 0x2212:
      alt = 0xFF0D;
      break;  // −
    case 0x00A2:
      alt = 0xFFE0;
      break;  // ¢
    case 0x00A3:
      alt = 0xFFE1;
      break;  // £
    case 0x00AC:
      alt = 0xFFE2;
      break;  // ¬
    case 0x2014:
      alt = 0x2015;
      break;  // —
    default:
      return std::nullopt;
  }
  return sjis::Encode(alt);
}

}  // namespace veln::card
