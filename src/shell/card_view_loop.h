// The interactive address book: the card view and its command loop.
#pragma once

#include <string>

#include "book/state.h"
#include "store/data_files.h"

namespace veln {

// Loads index file 0, draws the card view and runs one command per key
// until the user quits. Never returns: it ends the program.
[[noreturn]] void CardViewLoop(State& s);

// What the card view keeps when the console closes under it: a card cut
// and not pasted in kCutCardFile, and the current file saved as Q saves
// it. Returns what could not be kept, as lines for standard error
// (Shift-JIS), or nothing when all was. The next start takes the card
// back onto the clipboard and says so.
std::string SaveOnClose(State& s);

// Redraws the whole card view after the screen was cleared (the command
// interpreter, the list view): title bar, title, guide, frames and cards.
void RedrawCardView(State& s, bool frames_with_selection);

// The port keys: bits 0 and 7 of port 0x871E, each access announced by 0xA0 at port 0xF6.
void PortKeyN(PortBank& ports);
void PortKeyR(PortBank& ports);

}  // namespace veln
