/*
 * Plays key scripts through field selection and the line editor, then checks the card table, the
 * highlight and the calls that switch the input method. Most tests use the simulated machine of
 * TestProgram. The Fcitx tests put the real Fcitx5Input in front of a fake command whose log shows
 * what was asked of it.
 */
#include "screen/field_edit.h"

#include <gtest/gtest.h>

#include "platform/host/fcitx_input.h"
#include "screen/kanji_switch.h"
#include "screen/key_reader.h"
#include "shell/startup.h"
#include "support/fake_fcitx.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

// Bit 15 is set in both values, and the low bits tell them apart: 0x8002 for on, 0x8001 for off.
constexpr int kOn = 2 | 0x8000, kOff = 1 | 0x8000;

TEST(FieldEditing, SixReturnsFillAnEmptyCard) {
  TestProgram p;
  p.Keys({keys::kDown, keys::kReturn});
  const char* values[] = {"山田 花子", "03-1234", "03-5678", "100-0001", "東京都千代田区", "メモ"};
  // The first RETURN opens the highlighted field and the second ends the entry, which also moves
  // the highlight on, so no arrow keys are needed between fields.
  for (const char* v : values) p.Keys({keys::kReturn}).Type(v).Keys({keys::kReturn});
  p.Run();
  for (int f = 0; f < 6; ++f) EXPECT_EQ(p.state.CardTable[1][f], Sj(values[f])) << f;
  EXPECT_FALSE(p.state.FieldEditActive);
  // Back in the card view: the card selected again, the command summary shown.
  EXPECT_EQ(p.ColourAt(10, 1), (Colour{0, 7}));
  EXPECT_EQ(p.ColourAt(11, 3), (Colour{0, 7}));
  EXPECT_NE(p.Row(24).find("ｺﾏﾝﾄﾞ"), std::string::npos);
  // The input method followed the fields and ended off.
  EXPECT_EQ(p.hm.kanji.set_calls, (std::vector<int>{kOff, kOn, kOff, kOff, kOff, kOn, kOn, kOff}));
}

TEST(FieldEditing, EscapeInTheEditorKeepsTheFieldAndMovesOn) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.Keys({keys::kReturn, keys::kReturn, "x", keys::kEsc});
  p.Run();
  // The typed "x" is dropped, yet the highlight moves on just as after RETURN.
  EXPECT_EQ(p.state.CardTable[0][0], "0-0");
  EXPECT_EQ(p.state.SelectedField, 1);
  EXPECT_TRUE(p.state.FieldEditActive);
  EXPECT_EQ(p.ColourAt(4, 27), (Colour{0, 15}));  // field 1 highlighted now
}

// Every script starts after the RETURN that opens field selection. A case that ends with active
// true simply runs out of keys while a field is still being chosen.
TEST(FieldEditing, Navigation) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // after RETURN in the card view
    bool active;
    int field;
  } cases[] = {
      {"↑ on field 0 stays", {keys::kUp}, true, 0},
      {"↓ five times then more stays on field 5",
       {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kRight},
       true,
       5},
      {"ESC while choosing ends at once", {keys::kDown, keys::kEsc}, false, 1},
      {"from field 3, ↓↓↓ and RETURN edit field 5 and end",
       {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kReturn,
        "z", keys::kReturn},
       false,
       5},
      {"ESC in the editor on field 5 ends too",
       {keys::kLeft, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kReturn,
        keys::kEsc},
       false,
       5},
      {"ignored keys", {keys::kF1, "a", keys::kTab}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    p.Keys({keys::kReturn});
    for (const auto& k : c.keys) p.hm.keyboard.Push(k);
    int guides = 0;
    p.hm.keyboard.before_key = [&] {
      // Counts the keys that are awaited with the field selection guide on row 24, so three
      // ignored keys give 3.
      if (p.state.FieldEditActive && p.Row(24).find("編集項目") != std::string::npos) ++guides;
    };
    p.Run();
    EXPECT_EQ(p.state.FieldEditActive, c.active);
    EXPECT_EQ(p.state.SelectedField, c.field);
    if (std::string(c.what) == "ignored keys") {
      EXPECT_EQ(guides, 3);  // message 6 again after every key
    }
  }
  // The table above checks only where the highlight ends; this run checks that the text reached
  // field 5 of the card.
  TestProgram z;
  z.Keys({keys::kReturn, keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kDown,
          keys::kReturn, "z", keys::kReturn});
  z.Run();
  EXPECT_EQ(z.state.CardTable[0][5], "z");
}

TEST(FieldEditing, ALongFieldIsHandedOverWhole) {
  TestProgram p;
  std::string file = TestProgram::NumberedIndexFile();
  // Replaces the three bytes "0-0" of the first name with 20 letters, four more than the cell is
  // wide. Opening the field, moving right and pressing RETURN must not cut it to 16.
  p.WriteData("ADRS_J2.DAT", std::string(20, 'L') + file.substr(3));
  p.Keys({keys::kReturn, keys::kReturn, keys::kRight, keys::kReturn});
  p.Run();
  EXPECT_EQ(p.state.CardTable[0][0], std::string(20, 'L'));
}

TEST(KanjiSwitch, KeepsBitsTwoAndThreeWhenSwitchedOn) {
  TestProgram p;
  p.hm.kanji.mode = 0x0E;
  SetKanjiInput(p.state, true);
  SetKanjiInput(p.state, true);
  // 0x0E already has bit 1 set along with bits 2 and 3, so switching on twice gives 0x800E both
  // times. Switching off gives plain 0x8001, with bits 2 and 3 dropped.
  EXPECT_EQ(p.hm.kanji.set_calls, (std::vector<int>{0x800E, 0x800E}));
  SetKanjiInput(p.state, false);
  EXPECT_EQ(p.hm.kanji.set_calls.back(), 0x8001);
  p.hm.kanji.present = false;
  SetKanjiInput(p.state, true);
  // With no input method present the call is left out, so the count stays at three.
  EXPECT_EQ(p.hm.kanji.set_calls.size(), 3u);
}

using test::FakeFcitx;

TEST(Fcitx5Input, FieldEditingSwitchesTheInputMethodPerField) {
  FakeFcitx fake("1");
  TestProgram p;
  Fcitx5Input fcitx;
  // Shares the simulated devices with p but takes fcitx as its input method, which is why RunVeln
  // is called directly here and the end of the script has to be caught.
  State s(Machine{p.hm.screen, p.hm.graphics, p.hm.keyboard, p.hm.files, p.hm.process, p.hm.ports,
                  fcitx, p.hm.bell});
  p.Keys({keys::kReturn, keys::kReturn, keys::kReturn, keys::kDown, keys::kDown, keys::kDown,
          keys::kReturn, keys::kReturn, keys::kEsc, "q"});
  try {
    RunVeln(s);
  } catch (const ScriptEnded&) {
  }
  // Start: off. Name: on. Address: on. The end of field editing: off.
  EXPECT_EQ(fake.Log(), "state\n-c\nstate\n-o\nstate\n-o\nstate\n-c\n");
}

TEST(Fcitx5Input, NoInputMethodMeansNothingIsSwitched) {
  FakeFcitx fake("0");
  Fcitx5Input fcitx;
  // The one query is made and no switch follows; a command that cannot be started gives the same
  // empty result.
  EXPECT_FALSE(fcitx.ReadMode());
  EXPECT_EQ(fake.Log(), "state\n");
  Fcitx5Input missing("veln-no-such-program");
  EXPECT_FALSE(missing.ReadMode());
}

}  // namespace
}  // namespace veln
