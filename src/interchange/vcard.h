// vCard: writing contacts as vCard 3.0 (RFC 2426) or 4.0 (RFC 6350), and
// reading vCard 2.1, 3.0 and 4.0.
//
// Written cards use CR LF, fold lines at 75 octets without splitting a UTF-8
// character and escape text values. The reader takes folded lines,
// QUOTED-PRINTABLE (with soft line breaks) and BASE64 values, CHARSET
// parameters, groups ("item1.TEL"), 2.1's bare parameters and LF-only files.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/contact.h"

namespace veln::card {

enum class VcardVersion { k30, k40 };

struct ExportedCard {
  int index;  // the index file, for CATEGORIES
  Contact contact;
};

std::string FormatVcards(const std::vector<ExportedCard>& cards, VcardVersion version);

// A line of input the reader cannot take; `line` counts from 1.
struct InputError : std::runtime_error {
  InputError(int line_in, const std::string& what) : std::runtime_error(what), line(line_in) {}
  int line;
};

// Longest line the reader takes (after unfolding), in bytes.
inline constexpr std::size_t kMaxLineBytes = 4u << 20;

// Every card of a vCard file, in order; throws InputError.
std::vector<Contact> ReadVcards(std::string_view bytes, const std::string& source);

// Escapes a text value: backslash, comma, semicolon and line breaks.
std::string EscapeText(std::string_view s);
// One content line folded into CR LF lines of at most 75 octets.
std::string FoldLine(std::string_view line);

}  // namespace veln::card
