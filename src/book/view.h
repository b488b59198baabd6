// The view the keys act on: the card view (three cards) or the list view
// (21 lines). The clipboard keys, the index selector and the search reach
// the view through this seam, never the view's own code, so neither view
// depends on the commands and the commands on neither view.
#pragma once

namespace veln {

struct State;

class View {
 public:
  virtual ~View() = default;
  // The card the commands act on: the selected card, or the list cursor's.
  virtual int CurrentCard(const State& s) const = 0;
  // Draws the cards again after the table changed; the selection stays.
  virtual void Redraw(State& s) const = 0;
  // Brings `card` under the selection and draws it (a search hit).
  virtual void Show(State& s, int card) const = 0;
  // The number of the view's command guide on the guide lines.
  virtual int Guide() const = 0;
};

// Both views, connected by the shell: ListMode chooses between them.
struct Views {
  const View* card = nullptr;
  const View* list = nullptr;
};

}  // namespace veln
