/*
 * Turns lists of card numbers into index file bytes and back. IndexFileOf fills a table through
 * NumberedCard and formats it; both CardsOf overloads pass each card to NumberOf, which undoes
 * NumberedCard. Negative numbers other than kEmpty do not survive the trip: -5 gives "-5-0", whose
 * first dash has no digits before it, so it reads back as kMixed.
 */
#include "support/card_fixtures.h"

#include <algorithm>

#include "store/index_file.h"

namespace veln::test {

std::vector<int> Seq(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Card NumberedCard(int n) {
  Card c;
  if (n == kEmpty) return c;
  for (int f = 0; f < kFieldCount; ++f)
    c[static_cast<std::size_t>(f)] = std::to_string(n) + "-" + std::to_string(f);
  return c;
}

std::string IndexFileOf(const std::vector<int>& cards) {
  CardRows table{};
  // Numbers beyond kCardCount are dropped; rows without a number stay empty cards.
  for (std::size_t i = 0; i < cards.size() && i < kCardCount; ++i)
    table[i] = NumberedCard(cards[i]);
  return FormatIndexFile(table);
}

int NumberOf(const Card& card) {
  if (IsEmptyCard(card)) return kEmpty;
  std::size_t dash = card[0].find('-');
  if (dash == std::string::npos) return kMixed;
  int n = 0;
  try {
    n = std::stoi(card[0].substr(0, dash));
  } catch (...) {
    return kMixed;
  }
  // Field 0 only proposes the number; the whole card must match it, so "7-0" followed by "8-1" is
  // kMixed.
  return card == NumberedCard(n) ? n : kMixed;
}

std::vector<int> CardsOf(std::string_view index_file) {
  std::vector<int> out;
  for (const Card& c : ParseIndexFile(index_file)) out.push_back(NumberOf(c));
  return out;
}

std::vector<int> CardsOf(const CardRows& table) {
  std::vector<int> out;
  // Stops at kCardCount, leaving out the table's extra last row.
  for (int i = 0; i < kCardCount; ++i) out.push_back(NumberOf(table[static_cast<std::size_t>(i)]));
  return out;
}

CardRows TableOf(std::string_view index_file) {
  CardRows table{};
  auto cards = ParseIndexFile(index_file);
  std::copy(cards.begin(), cards.end(), table.begin());
  return table;
}

std::vector<std::string> Repeat(const std::string& key, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

}  // namespace veln::test
