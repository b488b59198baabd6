// Contacts as vCard 3.0 or 4.0.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "interchange/vcard.h"

namespace veln::card {

std::string EscapeText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ',':
        out += "\\,";
        break;
      case ';':
        out += "\\;";
        break;
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FoldLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 70 * 3 + 2);
  std::size_t room = 75;  // octets left on this physical line
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t n = 1;  // the UTF-8 character's octets
    const auto b = static_cast<unsigned char>(line[i]);
    if (b >= 0xF0)
      n = 4;
    else if (b >= 0xE0)
      n = 3;
    else if (b >= 0xC0)
      n = 2;
    if (i + n > line.size()) n = line.size() - i;
    if (n > room) {
      out += "\r\n ";
      room = 74;
    }
    out.append(line, i, n);
    room -= n;
    i += n;
  }
  out += "\r\n";
  return out;
}

namespace {

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Splits a name into family and given name: a Japanese name at its first
// blank (half- or full-width), family name first; a name in ASCII at its
// last blank, given name first.
std::pair<std::string, std::string> SplitName(const std::string& name) {
  if (IsAscii(name)) {
    std::size_t end = name.find_last_not_of(' ');
    if (end == std::string::npos) return {"", ""};
    std::size_t begin = name.find_first_not_of(' ');
    std::string trimmed = name.substr(begin, end + 1 - begin);
    std::size_t blank = trimmed.rfind(' ');
    if (blank == std::string::npos) return {trimmed, ""};
    std::size_t given_end = trimmed.find_last_not_of(' ', blank);
    return {trimmed.substr(blank + 1), trimmed.substr(0, given_end + 1)};
  }
  std::size_t start = 0;
  while (start < name.size() && name[start] == ' ') ++start;
  for (std::size_t i = start; i < name.size(); ++i) {
    std::size_t len = 0;
    if (name[i] == ' ')
      len = 1;
    else if (name.compare(i, 3, "\xE3\x80\x80") == 0)
      len = 3;
    if (len == 0) continue;
    std::size_t j = i + len;
    while (j < name.size() && (name[j] == ' ' || name.compare(j, 3, "\xE3\x80\x80") == 0))
      j += name[j] == ' ' ? 1 : 3;
    std::size_t end = name.size();
    while (end > j && name[end - 1] == ' ') --end;
    return {name.substr(start, i - start), name.substr(j, end - j)};
  }
  std::size_t end = name.size();
  while (end > start && name[end - 1] == ' ') --end;
  return {name.substr(start, end - start), ""};
}

// A UID that stays the same from one export to the next while the card's
// name and telephone number do: a UUID (version 8, RFC 9562) made of two
// FNV-1a hashes of them, and of how many cards before held the same two.
std::string UidOf(const Contact& c, int repeat) {
  auto fnv = [&](std::uint64_t h) {
    auto mix = [&h](std::string_view s) {
      for (unsigned char b : s) h = (h ^ b) * 0x100000001B3ull;
      h = (h ^ 0xFF) * 0x100000001B3ull;
    };
    mix(c.name);
    mix(c.tel);
    mix(std::to_string(repeat));
    return h;
  };
  std::uint64_t hi = fnv(0xCBF29CE484222325ull), lo = fnv(0x84222325CBF29CE4ull);
  hi = (hi & ~0xF000ull) | 0x8000ull;                  // version 8
  lo = (lo & ~(0xC000ull << 48)) | (0x8000ull << 48);  // variant
  char buf[64];
  std::snprintf(buf, sizeof buf, "urn:uuid:%08x-%04x-%04x-%04x-%012llx",
                static_cast<unsigned>(hi >> 32), static_cast<unsigned>((hi >> 16) & 0xFFFF),
                static_cast<unsigned>(hi & 0xFFFF), static_cast<unsigned>(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
  return buf;
}

}  // namespace

std::string FormatVcards(const std::vector<ExportedCard>& cards, VcardVersion version) {
  const bool v4 = version == VcardVersion::k40;
  std::string out;
  out.reserve(cards.size() * 256);
  std::map<std::pair<std::string, std::string>, int> seen;
  for (const auto& card : cards) {
    const Contact& c = card.contact;
    const int repeat = seen[{c.name, c.tel}]++;
    out += "BEGIN:VCARD\r\n";
    out += v4 ? "VERSION:4.0\r\n" : "VERSION:3.0\r\n";
    out += FoldLine("FN:" + EscapeText(c.name));
    auto [family, given] = SplitName(c.name);
    out += FoldLine("N:" + EscapeText(family) + ";" + EscapeText(given) + ";;;");
    out += "UID:" + UidOf(c, repeat) + "\r\n";
    if (!c.tel.empty())
      // In 3.0 a TEL without TYPE is a voice number (RFC 2426 3.3.1), and
      // readers that know only HOME, WORK and CELL keep it.
      out += FoldLine((v4 ? "TEL;VALUE=text;TYPE=voice:" : "TEL:") + EscapeText(c.tel));
    if (!c.fax.empty())
      out += FoldLine((v4 ? "TEL;VALUE=text;TYPE=fax:" : "TEL;TYPE=FAX:") + EscapeText(c.fax));
    if (!c.postal_code.empty() || !c.address.empty())
      out += FoldLine("ADR:;;" + EscapeText(c.address) + ";;;" + EscapeText(c.postal_code) + ";");
    if (!c.note.empty()) out += FoldLine("NOTE:" + EscapeText(c.note));
    out +=
        FoldLine("CATEGORIES:" + EscapeText(IndexTitles()[static_cast<std::size_t>(card.index)]));
    out += "END:VCARD\r\n";
  }
  return out;
}

}  // namespace veln::card
