/*
 * Draws the three-card screen straight from State: frames come from a fixed seven-line template,
 * and the number and field texts are then written over them cell by cell. TopCard and SelectedSlot
 * decide which cards appear and which one is in reverse video. A frame overwrites its whole slot
 * with blanks and borders, so DrawCards or DrawEditCard has to follow DrawCardFrame. CardView
 * hands the same functions to the commands through the View interface and keeps no state of its
 * own.
 */
#include "screen/card_view.h"

#include <algorithm>

#include "platform/sjis.h"

namespace veln {

namespace {

constexpr Colour kNormal{7, 0}, kReverse{0, 7}, kHighlight{0, 15};

// Puts the high byte first, as Shift-JIS needs: 0x86A3 becomes 0x86 0xA3. Each repeat fills two
// columns, so a count of 14 covers 28.
std::string Nec(unsigned code, int times = 1) {
  std::string one{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  std::string out;
  for (int i = 0; i < times; ++i) out += one;
  return out;
}

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The frame's characters from the NEC box-drawing row, by the Unicode
// box-drawing character each one stands for.
enum : unsigned {
  kLightH = sjis::BoxCodeOf(U'\u2500'),     // ─
  kHeavyH = sjis::BoxCodeOf(U'\u2501'),     // ━
  kLightV = sjis::BoxCodeOf(U'\u2502'),     // │
  kHeavyV = sjis::BoxCodeOf(U'\u2503'),     // ┃
  kDownRight = sjis::BoxCodeOf(U'\u250F'),  // ┏
  kDownLeft = sjis::BoxCodeOf(U'\u2513'),   // ┓
  kUpRight = sjis::BoxCodeOf(U'\u2517'),    // ┗
  kUpLeft = sjis::BoxCodeOf(U'\u251B'),     // ┛
  kVRight = sjis::BoxCodeOf(U'\u2520'),     // ┠
  kVLeft = sjis::BoxCodeOf(U'\u2528'),      // ┨
  kHDown = sjis::BoxCodeOf(U'\u252F'),      // ┯
  kHUp = sjis::BoxCodeOf(U'\u2534'),        // ┴
  kCross = sjis::BoxCodeOf(U'\u253C'),      // ┼
};

void WriteCell(TextScreen& scr, int base, const CellPosition& cell, std::string_view text) {
  scr.Locate(base + cell.row_offset, cell.column);
  scr.Write(sjis::Fit(text, static_cast<std::size_t>(cell.width)));
}

// Two bytes for each card of the table: index 8 gives " 9", index 9 gives "10", index 63 gives
// "64".
std::string CardNumber(int card) {
  int n = card + 1;
  std::string out = n < 10 ? " " : std::string(1, static_cast<char>('0' + n / 10 % 10));
  out += static_cast<char>('0' + n % 10);
  return out;
}

void SetColour(TextScreen& scr, Colour c) { scr.SetColour(c.fg, c.bg); }

}  // namespace

// Built once, on the first call. Every line must come to exactly 80 bytes; the first is
// 2+2+4+10+2+28+2+28+2.
const std::array<std::string, 7>& CardFrameTemplate() {
  static const std::array<std::string, 7> lines = {
      Nec(kDownRight) + Nec(kHeavyH) + Spaces(4) + Nec(kHeavyH, 5) + Nec(kHDown) +
          Nec(kHeavyH, 14) + Nec(kHDown) + Nec(kHeavyH, 14) + Nec(kDownLeft),
      Nec(kHeavyV) + Spaces(16) + Nec(kLightV) + "TEL" + Spaces(25) + Nec(kLightV) + "FAX" +
          Spaces(25) + Nec(kHeavyV),
      Nec(kVRight) + Nec(kLightH, 8) + Nec(kCross) + Nec(kLightH, 14) + Nec(kHUp) +
          Nec(kLightH, 14) + Nec(kVLeft),
      Nec(kHeavyV) + "\x81\xA7" + Spaces(14) + Nec(kLightV) + Spaces(58) + Nec(kHeavyV),
      Nec(kVRight) + Nec(kLightH, 8) + Nec(kHUp) + Nec(kLightH, 29) + Nec(kVLeft),
      Nec(kHeavyV) + Spaces(76) + Nec(kHeavyV),
      Nec(kUpRight) + Nec(kHeavyH, 38) + Nec(kUpLeft),
  };
  return lines;
}

// The cursor is placed only once: each line fills all 80 columns, so the next one starts on the
// row below. A line of another length would shift the rest of the frame.
void DrawCardFrame(State& s, int slot, bool selected) {
  TextScreen& scr = s.screen();
  SetColour(scr, selected ? kReverse : kNormal);
  scr.Locate(SlotBaseRow(slot), 1);
  scr.ShowCursor(false);
  for (const auto& line : CardFrameTemplate()) scr.Write(line);
}

void DrawCards(State& s) {
  if (s.TopCard > kLastTopCard) s.TopCard = kLastTopCard;
  TextScreen& scr = s.screen();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    int card = s.TopCard + slot;
    int base = SlotBaseRow(slot);
    // Recolours just the cells written here; the border keeps the colour DrawCardFrame gave it.
    SetColour(scr, slot == s.SelectedSlot ? kReverse : kNormal);
    WriteCell(scr, base, kCardNumberCell, CardNumber(card));
    const Card& c = s.CardTable[static_cast<std::size_t>(card)];
    for (int f = 0; f < kFieldCount; ++f)
      WriteCell(scr, base, kFieldCells[static_cast<std::size_t>(f)],
                c[static_cast<std::size_t>(f)]);
  }
}

// Unlike DrawCards this does not cap TopCard, so it relies on TopCard + SelectedSlot already being
// a valid card.
void DrawEditCard(State& s) {
  TextScreen& scr = s.screen();
  int card = s.TopCard + s.SelectedSlot;
  int base = SlotBaseRow(s.SelectedSlot);
  SetColour(scr, kNormal);
  WriteCell(scr, base, kCardNumberCell, CardNumber(card));
  const Card& c = s.CardTable[static_cast<std::size_t>(card)];
  for (int f = 0; f < kFieldCount; ++f) {
    SetColour(scr, f == s.SelectedField ? kHighlight : kNormal);
    WriteCell(scr, base, kFieldCells[static_cast<std::size_t>(f)], c[static_cast<std::size_t>(f)]);
  }
}

namespace {

class CardView final : public View {
 public:
  int CurrentCard(const State& s) const override {
    // With TopCard at 63 and slot 2 the sum is 65, which becomes 63, the last card.
    return std::clamp(s.TopCard + s.SelectedSlot, 0, kCardCount - 1);
  }
  void Redraw(State& s) const override { DrawCards(s); }
  void Show(State& s, int card) const override {
    s.TopCard = card;
    DrawCardFrame(s, 0, true);
    DrawCardFrame(s, 1, false);
    DrawCardFrame(s, 2, false);
    // Must be set before DrawCards, which takes the reverse colour from SelectedSlot; slot 0 then
    // matches the frame drawn as selected above.
    s.SelectedSlot = 0;
    DrawCards(s);  // lowers TopCard to 61 for cards 62 and 63
  }
  int Guide() const override { return 1; }
};

}  // namespace

const View& CardViewSeam() {
  static const CardView view;
  return view;
}

}  // namespace veln
