#include "screen/clipboard_keys.h"

#include "store/clipboard.h"

namespace veln {

bool ClipboardKey(State& s, const std::string& key_name) {
  const View& view = s.ActiveView();
  int card = view.CurrentCard(s);
  if (key_name == "F7") {
    CutCard(s.CardTable, card, s.CardClipboard);
    s.ClipboardUnpasted = !IsEmptyCard(s.CardClipboard);
    view.Redraw(s);
    Beep(s);
  } else if (key_name == "F8") {
    CopyCard(s.CardTable, card, s.CardClipboard);
    s.ClipboardUnpasted = false;
    Beep(s);
  } else if (key_name == "F9") {
    if (PasteCard(s.CardTable, card, s.CardClipboard)) {
      s.ClipboardUnpasted = false;
      view.Redraw(s);
      Beep(s);
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace veln
