// A card and the card table.
//
// A card has six text fields in a fixed order; the table holds the 64 cards
// of the current index file in rows 0-63 and a spare row 64 that stays empty
// for the whole run (it is what moves into card 63 when a card is cut).
#pragma once

#include <array>
#include <string>

namespace veln {

enum Field { kName = 0, kTel = 1, kFax = 2, kPostalCode = 3, kAddress = 4, kFreeLine = 5 };
inline constexpr int kFieldCount = 6;
inline constexpr int kCardCount = 64;
inline constexpr int kTableRows = 65;
inline constexpr std::array<int, kFieldCount> kFieldWidth = {16, 16, 16, 12, 56, 76};

using Card = std::array<std::string, kFieldCount>;
using CardRows = std::array<Card, kTableRows>;

inline bool IsEmptyCard(const Card& c) {
  for (const auto& f : c)
    if (!f.empty()) return false;
  return true;
}

}  // namespace veln
