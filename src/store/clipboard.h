// The one-card clipboard as operations on the card rows: copy a card, cut
// it (the cards below move up) and paste in front of a card (the cards from
// there move down). They draw nothing; the clipboard keys draw the view.
#pragma once

#include "book/card.h"

namespace veln {

void CopyCard(const CardRows& table, int card, Card& clipboard);
// Card 63 takes the spare row 64, which stays empty.
void CutCard(CardRows& table, int card, Card& clipboard);
// Nothing happens for an empty clipboard (returns false); card 63 falls off
// the end.
bool PasteCard(CardRows& table, int card, const Card& clipboard);

}  // namespace veln
