// The one-card clipboard: F8 copies a card, F7 cuts it (the cards below
// move up), F9 pastes in front of a card (the cards from there move down).
// The current card is the selected card in the card view and the list
// cursor's card in the list view.
#pragma once

#include "shell/state.h"

namespace veln {

void CopyCard(State& s);
void CutCard(State& s);
void PasteCard(State& s);

// F7, F8 or F9 by KeyName: runs the command and returns true; any other key false.
bool ClipboardKey(State& s, const std::string& key_name);

}  // namespace veln
