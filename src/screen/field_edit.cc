/*
 * Lets the user pick a field of the selected card and edit it in place, looping in ChooseField
 * until ESC or until the last field is done. SelectedField carries the choice to DrawEditCard,
 * which highlights it, and to EditField, which stores the line editor's result in the card table.
 * Each way out redraws the card as selected, switches Japanese input off and brings back the card
 * view's guide.
 */
#include "screen/field_edit.h"

#include "screen/card_view.h"
#include "screen/guide.h"
#include "screen/kanji_switch.h"
#include "screen/key_reader.h"
#include "screen/line_editor.h"

namespace veln {

FieldPlace FieldEditPosition(const State& s) {
  const CellPosition& cell = kFieldCells[static_cast<std::size_t>(s.SelectedField)];
  return {SlotBaseRow(s.SelectedSlot) + cell.row_offset, cell.column, cell.width};
}

bool FieldWantsKanji(int field) {
  return field == kName || field == kAddress || field == kFreeLine;
}

void EditField(State& s) {
  FieldPlace place = FieldEditPosition(s);
  SetKanjiInput(s, FieldWantsKanji(s.SelectedField));
  Card& card = s.CardTable[static_cast<std::size_t>(s.TopCard + s.SelectedSlot)];
  // A reference into the table, so assigning the editor's result changes the card itself.
  std::string& field = card[static_cast<std::size_t>(s.SelectedField)];
  field = LineEdit(s, place.row, place.column, place.width, field);
}

void ChooseField(State& s) {
  // Wipes the slot's texts along with the reverse colour; DrawEditCard below writes them again.
  DrawCardFrame(s, s.SelectedSlot, false);
  s.SelectedField = 0;
  s.FieldEditActive = true;
  DrawEditCard(s);
  for (;;) {
    ShowGuide(s, 6);
    ReadKey(s);
    const std::string& name = s.KeyName;
    if (name == kUpName || name == kLeftName) {
      if (s.SelectedField > 0) --s.SelectedField;
      DrawEditCard(s);
    } else if (name == kDownName || name == kRightName) {
      if (s.SelectedField < kFieldCount - 1) ++s.SelectedField;
      DrawEditCard(s);
    } else if (name == "ESC") {
      DrawCardFrame(s, s.SelectedSlot, true);
      DrawCards(s);
      break;
    } else if (name == "RETURN") {
      ShowGuide(s, 7);
      EditField(s);
      // ESC in the line editor comes through here as well: the highlight moves on, and after field
      // 5 editing ends.
      if (s.SelectedField < kFieldCount - 1) {
        ++s.SelectedField;
        DrawEditCard(s);
      } else {
        DrawCardFrame(s, s.SelectedSlot, true);
        DrawCards(s);
        break;
      }
    }
  }
  SetKanjiInput(s, false);
  s.FieldEditActive = false;
  ShowGuide(s, 1);
}

}  // namespace veln
