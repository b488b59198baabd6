// Field editing: RETURN in the card view moves a highlight over the
// selected card's six fields and edits the chosen one in place with the
// line editor; after each field the highlight moves on to the next.
#pragma once

#include "book/state.h"

namespace veln {

struct FieldPlace {
  int row;
  int column;
  int width;
};

// Where SelectedField of the selected slot is edited.
FieldPlace FieldEditPosition(const State& s);
// Whether the Japanese input front end is wanted for a field.
bool FieldWantsKanji(int field);

void ChooseField(State& s);
void EditField(State& s);

}  // namespace veln
