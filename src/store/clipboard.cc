/*
 * Moves cards between the table and a one-card clipboard, shifting rows to close or open a gap.
 * Card numbers are clamped to the table first.
 */
#include "store/clipboard.h"

#include <algorithm>

namespace veln {

namespace {

constexpr int kLastCard = kCardCount - 1;

// Never the spare row 64: that row stays empty for the whole run.
std::size_t Row(int card) { return static_cast<std::size_t>(std::clamp(card, 0, kLastCard)); }

}  // namespace

void CopyCard(const CardRows& table, int card, Card& clipboard) { clipboard = table[Row(card)]; }

void CutCard(CardRows& table, int card, Card& clipboard) {
  std::size_t row = Row(card);
  clipboard = table[row];
  // The last step reads the spare row, which is empty.
  for (std::size_t i = row; i <= kLastCard; ++i) table[i] = table[i + 1];
  table[kLastCard] = Card{};
}

bool PasteCard(CardRows& table, int card, const Card& clipboard) {
  if (IsEmptyCard(clipboard)) return false;
  std::size_t row = Row(card);
  // Runs from the bottom so that each row is copied before it is overwritten.
  for (std::size_t i = kLastCard; i > row; --i) table[i] = table[i - 1];
  table[row] = clipboard;
  return true;
}

}  // namespace veln
