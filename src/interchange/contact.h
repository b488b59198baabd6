// A contact on its way into or out of the address book, and the nine index
// files by their letters and titles.
//
// A contact's texts are UTF-8; they become Shift-JIS card fields only when
// an import is planned (import.h), and come from card fields through
// ContactOfCard when the book is exported.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/card.h"

namespace veln::card {

inline constexpr int kIndexCount = 9;
// The index files' letters (the fifth character of "ADRS_J2.DAT") in their order.
inline constexpr std::string_view kIndexLetters = "JAKSTNHMY";
// The index files' titles in UTF-8: "常用", "あ", "か・が", ...
const std::array<std::string_view, kIndexCount>& IndexTitles();
// "ADRS_A2.DAT (あ)", for messages.
std::string IndexDescription(int n);

// The index file named by its letter, title, title with "行", or file name;
// nullopt for anything else.
std::optional<int> IndexOfName(std::string_view utf8);
// The index file named by a vCard category: a title, or a title with "行".
std::optional<int> IndexOfCategory(std::string_view utf8);

struct Contact {
  std::string name, tel, fax, postal_code, address, note;
  // Readings of the name, most trusted first (SOUND;X-IRMC-N,
  // X-PHONETIC-*, SORT-AS, SORT-STRING).
  std::vector<std::string> readings;
  std::vector<std::string> categories;
  // The index file a CSV row names.
  std::optional<int> index;
  std::string source;  // the file it was read from, as the user named it
  int line = 0;        // the line its card or row begins on
};

// The index file a contact goes into: the CSV's index column, else a
// category naming an index file, else the row of the first reading (or of
// the name) that begins with kana, else 0 (常用).
int TargetIndex(const Contact& c);

// The row (1-8) of a text's first character when it is kana (hiragana,
// katakana or half-width katakana; voiced and small kana go with their row),
// nullopt otherwise. Leading blanks are skipped.
std::optional<int> RowOfReading(std::string_view utf8);

// A card's fields as a contact (UTF-8). `undecodable` is set when a field
// holds bytes that are no Shift-JIS character (they become U+FFFD).
Contact ContactOfCard(const Card& card, bool* undecodable = nullptr);

}  // namespace veln::card
