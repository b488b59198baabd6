/*
 * Rewrites the front end's input mode from the one it reports.
 */
#include "screen/kanji_switch.h"

namespace veln {

void SetKanjiInput(State& s, bool on) {
  KanjiInput& kanji = s.machine.kanji;
  auto mode = kanji.ReadMode();
  if (!mode) return;
  // On keeps bits 2 and 3: 5 becomes 2 | 4 = 6.
  int next = on ? (2 | (*mode & 0x0C)) : 1;
  kanji.SetMode(next | 0x8000);
}

}  // namespace veln
