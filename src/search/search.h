// The search: S in the card view and in the list view.
//
// The string is looked for in every field of every card of the nine index
// files, in file order, each text compared in its normal form (see
// search/normal_form.h). Each card that holds it is shown in the active view
// with its file's title, and the user is asked whether to go on.
#pragma once

#include <string>

#include "book/state.h"

namespace veln {

// Asks for the string on row 24, offering SearchString; stores the result
// there and returns it. ESC leaves SearchString as it was (KeyName "ESC").
std::string AskSearchString(State& s);

// The whole command. The current file is saved first; afterwards the file
// of the last hit shown is current (or, with no hit, the file that was).
void SearchCards(State& s);

}  // namespace veln
