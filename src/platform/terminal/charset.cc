#include "platform/terminal/charset.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/sjis.h"

namespace veln::terminal {

namespace {

// The name without case, '-' and '_' ("eucJP", "EUC-JP" and "euc_jp" are one).
std::string Plain(std::string_view name) {
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return plain;
}

// One of the three charsets by its name; nullopt for any other.
std::optional<Charset> KnownCharset(std::string_view name) {
  std::string plain = Plain(name);
  if (plain == "UTF8") return Charset::kUtf8;
  if (plain == "EUCJP" || plain == "EUCJPMS" || plain == "UJIS") return Charset::kEucJp;
  if (plain == "SHIFTJIS" || plain == "SJIS" || plain == "CP932" || plain == "WINDOWS31J" ||
      plain == "MSKANJI")
    return Charset::kShiftJis;
  return std::nullopt;
}

struct LocaleName {
  const char* variable = nullptr;  // LC_ALL, LC_CTYPE or LANG; nullptr: none set
  std::string value;
};

LocaleName LocaleOfText() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return {var, v};
  }
  return {};
}

// The charset the locale names, as its own name ("eucJP", "ANSI_X3.4-1968").
// The locale's name usually says it ("ja_JP.eucJP"); only a name without
// one ("ja_JP") needs the locale itself loaded.
std::string LocaleCodeset(const LocaleName& locale) {
  if (!locale.variable) return "ANSI_X3.4-1968";
  std::string_view n = locale.value;
  std::size_t dot = n.find('.');
  if (dot != std::string_view::npos)
    return std::string(n.substr(dot + 1, n.find('@', dot) - dot - 1));
  if (n == "C" || n == "POSIX") return "ANSI_X3.4-1968";
  if (!std::setlocale(LC_CTYPE, "")) return {};
  return nl_langinfo(CODESET);
}

}  // namespace

Charset CharsetNamed(std::string_view name) { return KnownCharset(name).value_or(Charset::kUtf8); }

Charset LocaleCharset() { return CharsetNamed(LocaleCodeset(LocaleOfText())); }

CharsetChoice ChooseCharset() {
  CharsetChoice choice;
  std::string note;
  if (const char* forced = std::getenv("VELN_CHARSET"); forced && *forced) {
    if (auto c = KnownCharset(forced)) {
      choice.charset = *c;
      return choice;
    }
    note = std::string("veln: VELN_CHARSET=") + forced +
           " is none of UTF-8, EUC-JP and SHIFT_JIS; it is not used.\n";
  }
  LocaleName locale = LocaleOfText();
  std::string codeset = LocaleCodeset(locale);
  if (auto c = KnownCharset(codeset)) {
    choice.charset = *c;
  } else {
    // Most terminals are UTF-8 whatever the locale says.
    choice.charset = Charset::kUtf8;
    std::string where = locale.variable ? std::string(locale.variable) + "=" + locale.value
                                        : std::string("no LC_ALL, LC_CTYPE or LANG");
    note += "veln: the locale (" + where + ") names no charset that can show Japanese;" +
            " the screen is written in UTF-8. Set VELN_CHARSET to UTF-8, EUC-JP or" +
            " SHIFT_JIS to choose.\n";
  }
  // Only ASCII: the terminal may show nothing else.
  for (char& c : note)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  choice.note = note;
  return choice;
}

namespace {

#include "platform/terminal/euc_jp_table.inc"

// EUC-JP as the vendors' table (eucJP-ms, with the NEC and IBM extensions)
// has it, else plain EUC-JP: mostly the CP932 code's own row and cell, and
// for the rest a table written at build time from iconv. Only characters
// Shift-JIS holds are known: the terminal is sent no others.
std::string EucJp(char32_t c) {
  if (c <= 0xFFFF) {
    const char16_t* end = std::end(kEucJpOddChars);
    const char16_t* at = std::lower_bound(std::begin(kEucJpOddChars), end, static_cast<char16_t>(c));
    if (at != end && *at == c) {
      const unsigned char* bytes = kEucJpOddBytes[at - std::begin(kEucJpOddChars)];
      return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
    }
  }
  std::string sj = sjis::EncodeCp932(c);
  if (sj.size() == 1) {
    unsigned char b = static_cast<unsigned char>(sj[0]);
    if (b >= 0xA1 && b <= 0xDF) return std::string{'\x8E', sj[0]};
    return sj;
  }
  if (sj.size() != 2) return {};
  auto [row, cell] = sjis::ToJis(static_cast<unsigned char>(sj[0]), static_cast<unsigned char>(sj[1]));
  if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return {};
  return std::string{static_cast<char>(row + 0x80), static_cast<char>(cell + 0x80)};
}

}  // namespace

std::string EncodeChar(Charset charset, char32_t c) {
  switch (charset) {
    case Charset::kUtf8: {
      std::string s;
      sjis::AppendUtf8(s, c);
      return s;
    }
    case Charset::kShiftJis:
      // CP932, the vendors' table: it holds the NEC and IBM extensions, and
      // every character the plain Shift_JIS table has.
      return sjis::EncodeCp932(c);
    case Charset::kEucJp:
      return EucJp(c);
  }
  return {};
}

std::string ToTerminalText(Charset charset, std::string_view text) {
  if (charset == Charset::kUtf8) return sjis::ToUtf8(text);
  if (charset == Charset::kShiftJis) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sjis::CharBytes(text, i);
    if (auto c = sjis::Decode(text.substr(i, n))) out += EncodeChar(charset, *c);
    i += n;
  }
  return out;
}

namespace {

using Kind = TypedChar::Kind;

TypedChar Incomplete(std::string_view bytes, bool give_up, Kind dropped) {
  if (!give_up) return {};
  return {bytes.size(), dropped, {}};
}

TypedChar ReadShiftJis(std::string_view bytes, bool give_up) {
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  if (!sjis::IsLead(b)) {
    if (b >= 0xA1 && b <= 0xDF) return {1, Kind::kKey, std::string(1, static_cast<char>(b))};
    return {1, Kind::kNothing, {}};
  }
  if (bytes.size() < 2) return give_up ? TypedChar{1, Kind::kNothing, {}} : TypedChar{};
  if (!sjis::IsTrail(bytes[1])) return {1, Kind::kNothing, {}};
  return {2, Kind::kKey, std::string(bytes.substr(0, 2))};
}

TypedChar ReadEucJp(std::string_view bytes, bool give_up) {
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  if (b != 0x8E && b != 0x8F && (b < 0xA1 || b > 0xFE)) return {1, Kind::kNothing, {}};
  std::size_t need = b == 0x8F ? 3 : 2;  // 0x8F: JIS X 0212, which Shift-JIS lacks
  if (bytes.size() < need) return Incomplete(bytes, give_up, Kind::kNothing);
  unsigned char b2 = static_cast<unsigned char>(bytes[1]);
  if (b == 0x8E && b2 >= 0xA1 && b2 <= 0xDF)
    return {need, Kind::kKey, std::string(1, static_cast<char>(b2))};
  if (b >= 0xA1 && b2 >= 0xA1 && b2 <= 0xFE) {
    auto pair = sjis::FromJis(static_cast<unsigned char>(b - 0x80),
                              static_cast<unsigned char>(b2 - 0x80));
    return {need, Kind::kKey, std::string(pair.begin(), pair.end())};
  }
  return {need, Kind::kUnencodable, {}};
}

TypedChar ReadUtf8(std::string_view bytes, bool give_up) {
  std::size_t pos = 0;
  bool complete = true;
  char32_t c = sjis::NextUtf8(bytes, pos, &complete);
  if (!complete) return Incomplete(bytes, give_up, Kind::kUnencodable);
  std::optional<std::string> sjis_bytes = c == 0xFFFD ? std::nullopt : sjis::Encode(c);
  if (sjis_bytes && !sjis_bytes->empty()) return {pos, Kind::kKey, *sjis_bytes};
  return {pos, Kind::kUnencodable, {}};
}

}  // namespace

TypedChar ReadTypedChar(Charset charset, std::string_view bytes, bool give_up) {
  switch (charset) {
    case Charset::kShiftJis:
      return ReadShiftJis(bytes, give_up);
    case Charset::kEucJp:
      return ReadEucJp(bytes, give_up);
    case Charset::kUtf8:
      return ReadUtf8(bytes, give_up);
  }
  return {1, Kind::kNothing, {}};
}

}  // namespace veln::terminal
