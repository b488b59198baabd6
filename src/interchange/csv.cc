/*
 * Turns exported cards into CSV text and CSV text back into contacts. The header string ties the
 * two directions together: FormatCsv writes it first, LooksLikeCsv tests for it and ReadCsv
 * refuses input whose first row differs. The reader goes over the bytes once, collects the fields
 * of one row at a time, then checks the row and fills a Contact. The first bad row throws, so a
 * caller gets the whole list or none of it.
 */
#include "interchange/csv.h"

#include "interchange/charset.h"

namespace veln::card {

std::string_view CsvHeader() { return "Name,Tel,Fax,PostalCode,Address,FreeLine,Index"; }

namespace {

// Inner quotes are doubled, so a"b is written as "a""b". A blank at either end also brings quotes,
// although ReadCsv keeps such blanks without them.
void AppendField(std::string& out, std::string_view f) {
  const bool quote = f.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!f.empty() && (f.front() == ' ' || f.back() == ' '));
  if (!quote) {
    out += f;
    return;
  }
  out += '"';
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string FormatCsv(const std::vector<ExportedCard>& cards) {
  std::string out(CsvHeader());
  out += "\r\n";
  for (const auto& card : cards) {
    const Contact& c = card.contact;
    for (const std::string* f : {&c.name, &c.tel, &c.fax, &c.postal_code, &c.address, &c.note}) {
      AppendField(out, *f);
      out += ',';
    }
    // The index must be 0 to 8, because the array's subscript is not checked.
    AppendField(out, IndexTitles()[static_cast<std::size_t>(card.index)]);
    out += "\r\n";
  }
  return out;
}

bool LooksLikeCsv(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string_view h = CsvHeader();
  // The byte after the header must end the line or the input, so a header with further columns
  // does not match.
  return bytes.substr(0, h.size()) == h &&
         (bytes.size() == h.size() || bytes[h.size()] == '\r' || bytes[h.size()] == '\n');
}

std::vector<Contact> ReadCsv(std::string_view bytes, const std::string& source) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<Contact> contacts;
  int line = 1;
  std::size_t i = 0;
  bool header = true;
  while (i < bytes.size()) {
    // A quoted field can span lines, so errors about a whole row name the line it began on.
    const int record_line = line;
    std::vector<std::string> fields(1);
    bool end = false;
    while (!end) {
      // One field.
      if (i < bytes.size() && bytes[i] == '"') {
        ++i;
        for (;;) {
          if (i >= bytes.size())
            throw InputError(record_line, "a quoted field without its closing quote");
          if (bytes[i] == '"') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
              fields.back() += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (bytes[i] == '\n') ++line;
          fields.back() += bytes[i++];
        }
        if (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n')
          throw InputError(line, "text after a quoted field's closing quote");
      } else {
        while (i < bytes.size() && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n') {
          if (bytes[i] == '"') throw InputError(line, "a quote inside an unquoted field");
          fields.back() += bytes[i++];
        }
      }
      // The last row needs no line break. A comma at the very end has already opened one more,
      // empty field.
      if (i >= bytes.size()) {
        end = true;
      } else if (bytes[i] == ',') {
        ++i;
        fields.emplace_back();
      } else {
        // CR LF counts as one line break, and so does a lone CR or LF.
        if (bytes[i] == '\r') ++i;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        ++line;
        end = true;
      }
    }
    if (header) {
      std::string joined;
      for (const auto& f : fields) joined += (joined.empty() ? "" : ",") + f;
      if (joined != CsvHeader())
        throw InputError(record_line, "the header row is not \"" + std::string(CsvHeader()) + "\"");
      header = false;
      continue;
    }
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (fields.size() != 7)
      throw InputError(record_line,
                       "a row of " + std::to_string(fields.size()) + " fields (the header has 7)");
    for (const auto& f : fields)
      if (!IsUtf8(f)) throw InputError(record_line, "a row that is not valid UTF-8");
    Contact c;
    c.source = source;
    c.line = record_line;
    std::string* to[] = {&c.name, &c.tel, &c.fax, &c.postal_code, &c.address, &c.note};
    for (int f = 0; f < 6; ++f) {
      // A card field is one line.
      std::string& s = fields[static_cast<std::size_t>(f)];
      std::string one;
      for (std::size_t k = 0; k < s.size(); ++k) {
        // The CR of a CR LF is dropped and its LF becomes the blank, so the pair gives one blank
        // and not two.
        if (s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') continue;
        one += (s[k] == '\r' || s[k] == '\n') ? ' ' : s[k];
      }
      *to[f] = std::move(one);
    }
    // An empty column leaves the index unset, and TargetIndex then falls back on categories and
    // readings.
    if (!fields[6].empty()) {
      c.index = IndexOfName(fields[6]);
      if (!c.index)
        throw InputError(record_line, "the index file \"" + fields[6] + "\" is unknown");
    }
    contacts.push_back(std::move(c));
  }
  if (header) throw InputError(1, "an empty file");
  return contacts;
}

}  // namespace veln::card
