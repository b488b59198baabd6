// Reading vCard 2.1, 3.0 and 4.0.
//
// The file is cut into content lines (unfolded, quoted-printable soft line
// breaks joined), each line into its name, parameters and raw value; a
// card's lines are kept until its END so that its VERSION, wherever it
// stands, decides how the values are decoded.
#include <cstdint>
#include <string>

#include "interchange/charset.h"
#include "interchange/vcard.h"

namespace veln::card {

namespace {

// One parameter of a property. Values given with "=" have been through Unquote; a bare 2.1 word is
// kept as it stands, in its original case.
struct Param {
  std::string name;                 // upper case; "TYPE" for 2.1's bare types
  std::vector<std::string> values;  // as written (unquoted)
};

// One content line taken apart but not decoded: the value keeps its transfer encoding, charset and
// escapes until ContactOf knows the card's version.
struct Property {
  std::string name;  // upper case, without its group
  std::vector<Param> params;
  std::string value;  // raw
  int line = 0;

  // Names are stored in upper case, so the argument must be upper case too. The first match wins;
  // the pointer is into params and lasts as long as they are unchanged.
  const Param* Find(std::string_view n) const {
    for (const auto& p : params)
      if (p.name == n) return &p;
    return nullptr;
  }
  // Looks through all TYPE parameters, not just the first: TEL;HOME;FAX gives two with one value
  // each, TEL;TYPE=HOME,FAX one with two values. The argument must be upper case.
  bool HasType(std::string_view t) const {
    for (const auto& p : params)
      if (p.name == "TYPE")
        for (const auto& v : p.values)
          if (UpperAscii(v) == t) return true;
    return false;
  }
  std::string Encoding() const {
    const Param* p = Find("ENCODING");
    return p && !p->values.empty() ? UpperAscii(p->values.front()) : "";
  }
};

// Where the property's name and parameters end: the first colon outside quotes.
std::size_t HeadEnd(std::string_view line) {
  // Quotes matter because a parameter may hold a colon: in ADR;LABEL="a:b":c the head ends at the
  // second colon.
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"')
      quoted = !quoted;
    else if (line[i] == ':' && !quoted)
      return i;
  }
  return std::string_view::npos;
}

// RFC 6868's circumflex escapes in a parameter value.
std::string CaretDecode(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A circumflex before any other character, or at the end, stays as it is.
    if (v[i] == '^' && i + 1 < v.size()) {
      const char n = v[i + 1];
      if (n == 'n' || n == 'N') {
        out += '\n';
        ++i;
        continue;
      }
      if (n == '^' || n == '\'') {
        out += n == '^' ? '^' : '"';
        ++i;
        continue;
      }
    }
    out += v[i];
  }
  return out;
}

// Splits on a separator outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char sep) {
  // The parts are views into the argument and keep their quotes. There is always at least one
  // part, so callers may use front() even on empty text.
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (s[i] == sep && !quoted) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(s.substr(start));
  return parts;
}

// The outer quotes go before the circumflex escapes are decoded, so a quote that comes from ^' is
// not taken for an enclosing one.
std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return CaretDecode(v);
}

// Takes an unfolded line. For item1.tel;type=WORK,FAX:123 the result is the name TEL, one TYPE
// parameter with the values WORK and FAX, and the value 123. Everything after the first unquoted
// colon is value, further colons included.
Property ParseProperty(std::string_view line, int lineno) {
  const std::size_t colon = HeadEnd(line);
  if (colon == std::string_view::npos) throw InputError(lineno, "a line without a colon");
  Property p;
  p.line = lineno;
  p.value = std::string(line.substr(colon + 1));
  auto head = SplitOutsideQuotes(line.substr(0, colon), ';');
  std::string_view name = head.front();
  if (auto dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(dot + 1);
  p.name = UpperAscii(name);
  if (p.name.empty()) throw InputError(lineno, "a property without a name");
  for (std::size_t i = 1; i < head.size(); ++i) {
    std::string_view tok = head[i];
    // A doubled or trailing semicolon yields an empty piece, which would otherwise become a TYPE
    // with an empty value.
    if (tok.empty()) continue;
    Param param;
    if (auto eq = tok.find('='); eq != std::string_view::npos) {
      param.name = UpperAscii(tok.substr(0, eq));
      for (auto v : SplitOutsideQuotes(tok.substr(eq + 1), ',')) param.values.push_back(Unquote(v));
    } else {
      // vCard 2.1 names encodings and types without "ENCODING=" or "TYPE=".
      std::string v = UpperAscii(tok);
      param.name = (v == "QUOTED-PRINTABLE" || v == "BASE64" || v == "8BIT" || v == "7BIT")
                       ? "ENCODING"
                       : "TYPE";
      param.values.push_back(std::string(tok));
    }
    p.params.push_back(std::move(param));
  }
  return p;
}

// Works on the raw line, because soft breaks must be joined before the line can be parsed. Only
// the part before the colon is searched, so the word inside a value does not count; both the bare
// form and ENCODING= are found.
bool IsQuotedPrintable(std::string_view line) {
  const std::size_t colon = HeadEnd(line);
  if (colon == std::string_view::npos) return false;
  return UpperAscii(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Soft line breaks were joined by ReadVcards, so each "=" left must begin an escape: =E3 gives 14
// * 16 + 3 = 227, the byte 0xE3. The result is bytes in the property's charset, not yet text.
std::string QuotedPrintable(std::string_view v, int lineno) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '=') {
      out += v[i];
      continue;
    }
    // A missing digit at the end of the value gives -1 just as a wrong one does, so nothing past
    // the end is read.
    const int hi = i + 1 < v.size() ? HexValue(v[i + 1]) : -1;
    const int lo = i + 2 < v.size() ? HexValue(v[i + 2]) : -1;
    if (hi < 0 || lo < 0)
      throw InputError(lineno, "a quoted-printable \"=\" without two hex digits");
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Each character adds 6 bits and a byte is taken as soon as 8 are there. TWE= gives 19, 22 and 4:
// after 12 bits comes 77 (M) with 4 left, after 10 bits 97 (a) with 2 left, and those 2 are
// dropped.
std::string Base64(std::string_view v, int lineno) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : v) {
    int d;
    if (c >= 'A' && c <= 'Z')
      d = c - 'A';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      d = c - '0' + 52;
    else if (c == '+')
      d = 62;
    else if (c == '/')
      d = 63;
    else if (c == '=') {
      padding = true;
      continue;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else {
      throw InputError(lineno, "a BASE64 value with a character that is not base64");
    }
    if (padding) throw InputError(lineno, "a BASE64 value with text after its padding");
    // Old bits run out at the top of the unsigned accumulator without harm, since at most the
    // lowest 12 are still needed.
    acc = (acc << 6) | static_cast<std::uint32_t>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

// Unescapes a text value and splits it on an unescaped separator (0: none).
std::vector<std::string> TextParts(std::string_view v, char sep) {
  // Unescaping and splitting happen in one pass, because afterwards an escaped separator would
  // look like a real one: a\,b,c split on the comma gives "a,b" and "c". Even an empty value gives
  // one part, which ContactOf relies on to tell that a property was seen.
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '\\' && i + 1 < v.size()) {
      const char n = v[i + 1];
      if (n == 'n' || n == 'N')
        parts.back() += '\n';
      else if (n == '\\' || n == ',' || n == ';' || n == ':')
        parts.back() += n;
      else {
        // An unknown escape keeps its backslash, as does a backslash at the very end.
        parts.back() += c;
        parts.back() += n;
      }
      ++i;
    } else if (sep != 0 && c == sep) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Line breaks inside a value become one blank: a card field is one line.
std::string OneLine(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      out += ' ';
    } else if (s[i] == '\n') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Decodes the values of one card. ContactOf sets the version before the first call of Text; a card
// without a VERSION line is read as 3.0.
struct CardReader {
  std::string version = "3.0";

  // The value's text in UTF-8: transfer encoding, then charset.
  std::string Text(const Property& p) const {
    // The order is fixed: CHARSET describes the bytes that the transfer encoding wraps, so those
    // must be unwrapped first. A named charset is binding, and text that does not fit it is an
    // error rather than a reason to guess.
    std::string raw = p.value;
    const std::string enc = p.Encoding();
    if (enc == "QUOTED-PRINTABLE")
      raw = QuotedPrintable(raw, p.line);
    else if (enc == "BASE64" || enc == "B")
      raw = Base64(raw, p.line);
    const Param* cs = p.Find("CHARSET");
    if (cs && !cs->values.empty()) {
      Decoded d = DecodeCharset(cs->values.front(), raw);
      if (d.status == DecodeStatus::kUnknownCharset)
        throw InputError(p.line, "the charset \"" + cs->values.front() + "\" is unknown");
      if (d.status == DecodeStatus::kInvalid)
        throw InputError(p.line, p.name + " is not valid " + cs->values.front());
      return std::move(d.utf8);
    }
    // UTF-8 is tried first, so bytes valid in both encodings are read as UTF-8.
    if (IsUtf8(raw)) return raw;
    // vCard 2.1 without CHARSET: Japanese phones write Shift-JIS.
    if (version == "2.1" && IsShiftJis(raw)) return DecodeCharset("SHIFT_JIS", raw).utf8;
    throw InputError(p.line, p.name + " is not valid UTF-8");
  }
};

// Empty parts are skipped together with their separator, so "A", "" and "B" joined by a blank give
// "A B" with a single blank.
std::string Joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& s : parts) {
    if (s.empty()) continue;
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

// ContactOf uses this to choose between Japanese and Western order. Each byte of a multi-byte
// UTF-8 character is 0x80 or more, so looking at single bytes is enough.
bool HasNonAscii(const std::vector<std::string>& parts) {
  for (const auto& s : parts)
    for (char c : s)
      if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// Builds a contact from a card's lines in three steps: find the version, collect the properties,
// then fill the name and readings from what was collected. The last step has to wait, since the
// properties may come in any order.
Contact ContactOf(const std::vector<Property>& props, const std::string& source, int begin_line) {
  CardReader r;
  for (const auto& p : props)
    if (p.name == "VERSION") {
      std::string v(p.value);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
      if (v != "2.1" && v != "3.0" && v != "4.0")
        throw InputError(p.line, "vCard version \"" + v + "\" (2.1, 3.0 and 4.0 are read)");
      r.version = v;
    }
  Contact c;
  c.source = source;
  c.line = begin_line;
  std::vector<std::string> n_parts, org;
  bool have_tel = false, have_fax = false, have_adr = false, have_note = false, have_fn = false;
  std::string irmc, phonetic_last, phonetic_first, sort_as, sort_string;
  for (const auto& p : props) {
    const std::string& n = p.name;
    // An empty FN does not set the flag, so a later FN can still give the name. The separator 0
    // keeps the value in one part.
    if (n == "FN" && !have_fn) {
      c.name = OneLine(Joined(TextParts(r.Text(p), 0), ""));
      have_fn = !c.name.empty();
    } else if (n == "N" && n_parts.empty()) {
      n_parts = TextParts(r.Text(p), ';');
      if (const Param* s = p.Find("SORT-AS"); s && !s->values.empty())
        sort_as = Joined(s->values, " ");
    } else if (n == "ORG" && org.empty()) {
      org = TextParts(r.Text(p), ';');
    } else if (n == "TEL") {
      // A number without a FAX type counts as voice, and one with both types may fill either
      // field.
      const bool fax = p.HasType("FAX");
      const bool voice = !fax || p.HasType("VOICE");
      if (p.HasType("PAGER") || p.HasType("MODEM") || p.HasType("BBS")) continue;
      // Decoding waits until a field is free, so a surplus number in a bad encoding does not fail
      // the whole file.
      if ((voice && !have_tel) || (fax && !have_fax)) {
        std::string num = OneLine(Joined(TextParts(r.Text(p), 0), ""));
        // A number may be written as a URI: tel:+1-555-0100;ext=5 becomes +1-555-0100.
        if (num.compare(0, 4, "tel:") == 0 || num.compare(0, 4, "TEL:") == 0) {
          num = num.substr(4);
          if (auto semi = num.find(';'); semi != std::string::npos) num.resize(semi);
        }
        // One line fills one field. A number that is both voice and fax goes to the telephone
        // field first, and to the fax field if the other is taken.
        if (voice && !have_tel)
          c.tel = num, have_tel = true;
        else if (fax && !have_fax)
          c.fax = num, have_fax = true;
      }
    } else if (n == "ADR" && !have_adr) {
      have_adr = true;
      auto a = TextParts(r.Text(p), ';');
      // Missing components become empty, so the subscripts below are valid. From a;b;c;d;e;f;g the
      // postal code is f and the address "a, b, c, d, e", or "e d c b a" when a component is not
      // ASCII; the country g is not used in either.
      a.resize(7);
      c.postal_code = OneLine(a[5]);
      // Japanese addresses run from the prefecture down, others from the street up.
      std::vector<std::string> order = HasNonAscii(a)
                                           ? std::vector<std::string>{a[4], a[3], a[2], a[1], a[0]}
                                           : std::vector<std::string>{a[0], a[1], a[2], a[3], a[4]};
      c.address = OneLine(Joined(order, HasNonAscii(a) ? " " : ", "));
    } else if (n == "NOTE" && !have_note) {
      // Unlike FN, the first NOTE counts even when it is empty.
      have_note = true;
      c.note = OneLine(Joined(TextParts(r.Text(p), 0), ""));
    } else if (n == "CATEGORIES") {
      // Categories from several lines add up, and TargetIndex later looks among them for one that
      // names an index file.
      for (auto& cat : TextParts(r.Text(p), ',')) c.categories.push_back(std::move(cat));
    } else if (n == "SOUND" && p.HasType("X-IRMC-N") && irmc.empty()) {
      // The semicolons between the parts of the reading become blanks, and empty parts vanish.
      irmc = OneLine(Joined(TextParts(r.Text(p), ';'), " "));
    } else if (n == "X-PHONETIC-LAST-NAME" && phonetic_last.empty()) {
      phonetic_last = OneLine(r.Text(p));
    } else if (n == "X-PHONETIC-FIRST-NAME" && phonetic_first.empty()) {
      phonetic_first = OneLine(r.Text(p));
    } else if (n == "SORT-STRING" && sort_string.empty()) {
      sort_string = OneLine(r.Text(p));
    }
  }
  // Without a usable FN the name is put together from N. Family;Given;;Dr.;Jr. gives "Dr. Given
  // Family Jr."; a name that is not ASCII takes the first three parts in their order and drops
  // prefix and suffix.
  if (c.name.empty() && !n_parts.empty()) {
    n_parts.resize(5);
    // Japanese names are family name first; others given name first.
    std::vector<std::string> order =
        HasNonAscii(n_parts)
            ? std::vector<std::string>{n_parts[0], n_parts[1], n_parts[2]}
            : std::vector<std::string>{n_parts[3], n_parts[1], n_parts[2], n_parts[0], n_parts[4]};
    c.name = OneLine(Joined(order, " "));
  }
  // A card with neither FN nor N still gets a name from its organisation. If that is empty too,
  // the name stays empty and PlanImport reports it.
  if (c.name.empty()) c.name = OneLine(Joined(org, " "));
  // The order of this list is the order of trust that Contact::readings promises, and TargetIndex
  // goes by it.
  for (const auto& reading :
       {irmc, Joined({phonetic_last, phonetic_first}, " "), sort_as, sort_string})
    if (!reading.empty()) c.readings.push_back(reading);
  return c;
}

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// Trailing blanks and the case of the line are ignored, leading blanks are not. The second
// argument must be in upper case.
bool Is(std::string_view line, std::string_view what) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return UpperAscii(line) == what;
}

}  // namespace

// Joins physical lines into logical ones, then tracks BEGIN and END with a depth counter.
// Properties gather at depth 1 and become a contact when the depth returns to 0. An error in any
// card throws, so no partial list is returned.
std::vector<Contact> ReadVcards(std::string_view bytes, const std::string& source) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Physical lines, CR LF or LF.
  std::size_t pos = 0;
  int lineno = 0;
  // Moves the position and the line number together. At the end of the input it returns false and
  // leaves its argument untouched.
  auto next_line = [&](std::string_view& out) {
    if (pos >= bytes.size()) return false;
    std::size_t end = bytes.find('\n', pos);
    std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
    out = bytes.substr(pos, stop - pos);
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    ++lineno;
    if (out.size() > kMaxLineBytes)
      throw InputError(lineno,
                       "a line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB");
    return true;
  };
  // Looks at the next line without moving the position or the line number.
  auto peek_line = [&]() -> std::string_view {
    std::size_t end = bytes.find('\n', pos);
    std::string_view l =
        bytes.substr(pos, (end == std::string_view::npos ? bytes.size() : end) - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  };

  std::vector<Contact> contacts;
  std::vector<Property> props;
  int depth = 0, begin_line = 0;
  std::string_view phys;
  std::string logical;
  while (next_line(phys)) {
    // Joining moves the line number on, so errors about the logical line use its first physical
    // line.
    const int start = lineno;
    logical.assign(phys);
    for (;;) {
      // This test must come before the one for folding: after a soft break a leading blank belongs
      // to the text and is kept. The "=" that pads a BASE64 value is no soft break, which is why
      // the head is checked as well.
      if (!logical.empty() && logical.back() == '=' && IsQuotedPrintable(logical)) {
        // A soft line break: the value goes on on the next line as it stands.
        if (pos >= bytes.size() || Is(peek_line(), "END:VCARD"))
          throw InputError(lineno, "the quoted-printable value ends in a soft line break");
        std::string_view more;
        next_line(more);
        logical.pop_back();
        logical.append(more);
      } else if (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) {
        std::string_view more;
        next_line(more);
        // Only the first blank marks the fold; further ones are part of the value.
        logical.append(more.substr(1));
      } else {
        break;
      }
      // The limit in next_line covers one physical line. This one stops many short lines from
      // adding up to a huge value.
      if (logical.size() > kMaxLineBytes)
        throw InputError(start,
                         "a line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB");
    }
    if (IsBlank(logical)) continue;
    if (Is(logical, "BEGIN:VCARD")) {
      // Only the outermost BEGIN starts a new list; an inner one must leave the outer card's
      // properties alone.
      if (depth++ == 0) {
        begin_line = start;
        props.clear();
      }
      continue;
    }
    // Standing before the END test, this also refuses an END without a BEGIN, so the depth cannot
    // fall below 0.
    if (depth == 0) throw InputError(start, "text outside a vCard (BEGIN:VCARD ... END:VCARD)");
    if (Is(logical, "END:VCARD")) {
      // A card inside a card (2.1's AGENT) is passed over.
      if (--depth == 0) contacts.push_back(ContactOf(props, source, begin_line));
      continue;
    }
    // Lines of an inner card are dropped unparsed, so its name and numbers do not mix with the
    // outer card's.
    if (depth == 1) props.push_back(ParseProperty(logical, start));
  }
  // A missing END would otherwise lose the card silently. The error names the line of the
  // outermost BEGIN, as an inner one does not change begin_line.
  if (depth > 0)
    throw InputError(begin_line, "the vCard begun here has no END:VCARD (the file ends at line " +
                                     std::to_string(lineno) + ")");
  if (contacts.empty()) throw InputError(1, "no vCard in the file");
  return contacts;
}

}  // namespace veln::card
