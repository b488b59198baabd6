// The card clipboard. The current card is TopCard + SelectedSlot in the
// card view and ListCursor in the list view; a cut or a paste redraws the
// view that is active and leaves the selection where it was.
#include "store/clipboard.h"

#include <algorithm>

#include "listview/list_view.h"
#include "screen/card_view.h"

namespace veln {

namespace {

constexpr int kLastCard = kCardCount - 1;

// Never the spare row 64: that row stays empty for the whole run.
std::size_t CurrentCard(const State& s) {
  int card = s.ListMode ? s.ListCursor : s.TopCard + s.SelectedSlot;
  return static_cast<std::size_t>(std::clamp(card, 0, kLastCard));
}

void RedrawAfterChange(State& s) {
  if (s.ListMode) {
    DrawList(s, s.TopCard, s.ListCursor);
  } else {
    DrawCards(s);
  }
}

}  // namespace

void CopyCard(State& s) {
  s.CardClipboard = s.CardTable[CurrentCard(s)];
  Beep(s);
}

void CutCard(State& s) {
  std::size_t card = CurrentCard(s);
  s.CardClipboard = s.CardTable[card];
  // The cards below move up; card 63 takes the spare row, which is empty.
  for (std::size_t i = card; i <= kLastCard; ++i) s.CardTable[i] = s.CardTable[i + 1];
  s.CardTable[kLastCard] = Card{};
  RedrawAfterChange(s);
  Beep(s);
}

void PasteCard(State& s) {
  if (IsEmptyCard(s.CardClipboard)) return;
  std::size_t card = CurrentCard(s);
  // The cards from here on move down; card 63 falls off the end.
  for (std::size_t i = kLastCard; i > card; --i) s.CardTable[i] = s.CardTable[i - 1];
  s.CardTable[card] = s.CardClipboard;
  RedrawAfterChange(s);
  Beep(s);
}

bool ClipboardKey(State& s, const std::string& key_name) {
  if (key_name == "F7") {
    CutCard(s);
  } else if (key_name == "F8") {
    CopyCard(s);
  } else if (key_name == "F9") {
    PasteCard(s);
  } else {
    return false;
  }
  return true;
}

}  // namespace veln
