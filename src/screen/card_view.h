// The card view: three consecutive cards in boxes of NEC box-drawing
// characters, slot 0 on rows 3-9, slot 1 on rows 10-16, slot 2 on rows 17-23.
//
// These only draw; moving the selection and scrolling belong to the card
// view's command loop.
#pragma once

#include <array>
#include <string>

#include "book/state.h"

namespace veln {

inline constexpr int kSlotCount = 3;
inline constexpr int kLastTopCard = 61;

constexpr int SlotBaseRow(int slot) { return 3 + 7 * slot; }

struct CellPosition {
  int row_offset;  // from the slot's base row
  int column;
  int width;
};
// Where each field stands in its slot, and the card number.
inline constexpr std::array<CellPosition, 6> kFieldCells = {
    {{1, 3, 16}, {1, 27, 16}, {1, 57, 16}, {3, 6, 12}, {3, 22, 56}, {5, 3, 76}}};
inline constexpr CellPosition kCardNumberCell = {0, 6, 2};

// The seven 80-byte lines of a card's frame.
const std::array<std::string, 7>& CardFrameTemplate();

void DrawCardFrame(State& s, int slot, bool selected);
// Caps TopCard at 61 (the stored value), then writes the three cards' texts.
void DrawCards(State& s);
// The selected card with SelectedField highlighted.
void DrawEditCard(State& s);

// The card view as the commands see it: the selected card is TopCard +
// SelectedSlot; a hit comes to slot 0.
const View& CardViewSeam();

}  // namespace veln
