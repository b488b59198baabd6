// Index files described by card numbers, for tests that move whole cards.
//
// A fixture card numbered n has the fields "n-0" to "n-5"; -1 is an empty
// card. CardsOf reads a file back into numbers, so a test can say "cards 1
// to 63, then an empty one" and compare.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "book/card.h"

namespace veln::test {

inline constexpr int kEmpty = -1;
inline constexpr int kMixed = -2;  // a card whose fields come from different cards

// The numbers first to last, in order.
std::vector<int> Seq(int first, int last);
// The lists one after the other.
std::vector<int> Cat(std::initializer_list<std::vector<int>> parts);

Card NumberedCard(int n);
// The 64 cards (missing ones empty) as index file bytes.
std::string IndexFileOf(const std::vector<int>& cards);
// The card numbers of a table or of index file bytes.
int NumberOf(const Card& card);
std::vector<int> CardsOf(std::string_view index_file);
std::vector<int> CardsOf(const CardRows& table);

// Index file bytes as a table: rows 0-63 as read, row 64 empty.
CardRows TableOf(std::string_view index_file);

// `n` copies of a key.
std::vector<std::string> Repeat(const std::string& key, int n);

}  // namespace veln::test
