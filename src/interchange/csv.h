// The card CSV: UTF-8, RFC 4180 quoting, CR LF, a header row and one column
// per card field plus the index file's title.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interchange/vcard.h"

namespace veln::card {

// "Name,Tel,Fax,PostalCode,Address,FreeLine,Index"
std::string_view CsvHeader();
std::string FormatCsv(const std::vector<ExportedCard>& cards);
// Whether the bytes begin with the header row (after a byte order mark).
bool LooksLikeCsv(std::string_view bytes);
// Every row after the header; the Index column may hold a title, a title
// with "行", a letter or a file name, or be empty. Throws InputError.
std::vector<Contact> ReadCsv(std::string_view bytes, const std::string& source);

}  // namespace veln::card
