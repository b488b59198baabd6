#include "screen/clipboard_keys.h"

#include "platform/sjis.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "store/clipboard.h"

namespace veln {

namespace {

// A paste pushes the last card off the end: asked on the guide lines
// first when that card holds anything. Y pastes; any other key does not.
// The view's guide comes back either way.
bool MayPushOutTheLastCard(State& s, const View& view) {
  if (IsEmptyCard(s.CardTable[kCardCount - 1]) || IsEmptyCard(s.CardClipboard)) return true;
  TextScreen& scr = s.screen();
  scr.SetColour(6, 0);
  scr.Locate(24, 3);
  scr.Write(sjis::Fit(
      sjis::Lit("ｶｰﾄﾞ 64 が押し出されて消えます。          [Y]:貼り付ける  [その他のｷｰ]:ｷｬﾝｾﾙ"),
      78));
  scr.Locate(25, 1);
  scr.Write(std::string(kColumns, ' '));
  std::string answer = ReadKey(s);
  ShowGuide(s, view.Guide());
  return answer == "Y" || answer == "y";
}

}  // namespace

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
    if (MayPushOutTheLastCard(s, view) && PasteCard(s.CardTable, card, s.CardClipboard)) {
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
