// The list view's command loop: entering, the keys, and leaving.
//
// TopCard is the scroll position here (the first line shows TopCard, or
// card 43 when it is greater), ListCursor the highlighted card; the keys
// keep TopCard <= ListCursor <= TopCard + 20.
#include "listview/list_view.h"

#include <algorithm>
#include <string>

#include "screen/guide.h"
#include "screen/index_selector.h"
#include "screen/key_reader.h"
#include "screen/clipboard_keys.h"

namespace veln {

namespace {

constexpr int kLastCard = kCardCount - 1;
constexpr int kFirstListRow = 3;

void Up(State& s) {
  if (s.ListCursor > s.TopCard) {
    if (s.ListCursor > 0) --s.ListCursor;
  } else if (s.TopCard > 0) {
    --s.TopCard;
    --s.ListCursor;
  }
}

void Down(State& s) {
  if (s.ListCursor < s.TopCard + kListLines - 1) {
    if (s.ListCursor < kLastCard) ++s.ListCursor;
  } else if (s.TopCard < kCardCount) {
    if (s.ListCursor < kLastCard) ++s.ListCursor;
    ++s.TopCard;
  }
}

constexpr int kLastHitTop = 44;

class ListViewImpl final : public View {
 public:
  int CurrentCard(const State& s) const override { return std::clamp(s.ListCursor, 0, kLastCard); }
  void Redraw(State& s) const override { DrawList(s, s.TopCard, s.ListCursor); }
  void Show(State& s, int card) const override {
    s.ListCursor = card;
    s.TopCard = std::min(card, kLastHitTop);
    DrawList(s, s.TopCard, s.ListCursor);
  }
  int Guide() const override { return 5; }
};

}  // namespace

const View& ListViewSeam() {
  static const ListViewImpl view;
  return view;
}

void ListView(State& s, void (&search)(State&)) {
  TextScreen& scr = s.screen();
  ShowGuide(s, 5);
  scr.SetColour(0, 0);
  for (int row = kFirstListRow; row < kFirstListRow + kListLines; ++row) {
    scr.Locate(row, 1);
    scr.Write(std::string(kColumns, ' '));
    scr.NewLine();
  }
  s.ListCursor = s.TopCard + s.SelectedSlot;
  s.TopCard = s.ListCursor;
  DrawListFrame(s);
  DrawList(s, s.TopCard, s.ListCursor);

  for (;;) {
    std::string text = ReadKey(s);
    const std::string& name = s.KeyName;
    if (name == "ESC" || name == "RETURN") {
      s.TopCard = s.ListCursor;
      return;
    } else if (name == kUpName || name == kLeftName) {
      Up(s);
      DrawList(s, s.TopCard, s.ListCursor);
    } else if (name == kDownName || name == kRightName) {
      Down(s);
      DrawList(s, s.TopCard, s.ListCursor);
    } else if (ClipboardKey(s, name)) {
      // Cut, copy or paste.
    } else if (!name.empty()) {
      // Other named keys do nothing.
    } else if (text == "F" || text == "f") {
      SelectIndexFile(s);
    } else if (text == "S" || text == "s") {
      search(s);
    }
  }
}

}  // namespace veln
