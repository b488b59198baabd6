/*
 * Runs LineEdit on scripted keys and compares what comes back: the text, the KeyName that ended
 * the edit, the number of bells and, for some cases, the cursor column. Each table case gets its
 * own TestProgram with all its keys queued beforehand, and a hook called by the keyboard samples
 * the cursor while the editor runs. The separate tests below the table look at the drawn row, the
 * cut of a long initial text and the time during which pastes are accepted.
 */
#include "screen/line_editor.h"

#include <gtest/gtest.h>

#include "screen/key_reader.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

struct EditCase {
  const char* what;
  int width;
  std::string initial;
  std::vector<std::string> keys;  // RETURN or ESC is added unless the last key is one
  // Compared only when cursor_column is not given; the cases with a column leave it empty.
  std::string result;
  // The exact number of bells over the whole script, checked for every case, so 0 demands silence.
  int beeps;
  int cursor_column = -1;  // before the last key, when given (the area starts at column 10)
};

// These strings must stay above kCases: objects at namespace scope in one file are initialised in
// the order of their definitions, and the table copies them. Both characters take two bytes, so
// with abc in a width of 5 one of them fits (2 + 3 = 5) and the second does not.
const std::string kKan = Sj("漢");
const std::string kJi = Sj("字");
const std::string kRet = keys::kReturn;
const std::string kEsc = keys::kEsc;

// Widths count bytes, and a step right needs one column left after it. With width 6 and ab, five
// steps bring the cursor five columns on with a blank under it, six bytes in all; the sixth step
// would need 6 <= 5 and beeps. A paste of cdefghijk before ab in width 8 takes six letters and
// beeps once for the rest.
const EditCase kCases[] = {
    {"three letters, RETURN at once", 8, "abc", {kRet}, "abc", 0},
    {"trailing blanks are trimmed for RETURN", 8, "ab \x81\x40 ", {kRet}, "ab", 0},
    {"ESC gives the initial text untrimmed", 8, "ab  ", {"x", kEsc}, "ab  ", 0},
    {"typing inserts at the cursor", 8, "ac", {keys::kRight, "b", kRet}, "abc", 0},
    {"BS removes a double-byte character whole",
     8,
     kKan + kJi,
     {keys::kRight, keys::kRight, keys::kBs, kRet},
     kKan,
     0},
    {"BS at the start beeps", 8, "ab", {keys::kBs, kRet}, "ab", 1},
    {"← at the start beeps", 8, "ab", {keys::kLeft, kRet}, "ab", 1},
    {"→ over a double-byte character moves two columns",
     8,
     kKan + "a",
     {keys::kRight, "x"},
     "",
     0,
     12},
    {"← over a double-byte character moves back two",
     8,
     "a" + kKan,
     {keys::kRight, keys::kRight, keys::kLeft, "x"},
     "",
     0,
     11},
    {"→ past the last character leaves one space",
     8,
     "abc",
     {keys::kRight, keys::kRight, keys::kRight, kRet},
     "abc ",
     0},
    {"→ after the text appends spaces up to width - 1",
     6,
     "ab",
     {keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight, kRet},
     "ab    ",
     1},
    {"→ stops at the width before a double-byte character that ends there", 16,
     "ABCDEFGHIJKLMN" + Sj("あ"),
     [] {
       // Fourteen presses pass the letters; the last two would put the cursor at 14 + 2 = 16,
       // above 15, and beep.
       std::vector<std::string> k(16, keys::kRight);
       k.push_back(kRet);
       return k;
     }(),
     "ABCDEFGHIJKLMN" + Sj("あ"), 2},
    {"→ at the width: the cursor stays on the double-byte character", 16,
     "ABCDEFGHIJKLMN" + Sj("あ"),
     [] {
       // Two of the sixteen steps beep as in the case above and x is the third: 16 bytes are there
       // already. The cursor stays at 10 + 14 = 24.
       std::vector<std::string> k(16, keys::kRight);
       k.push_back("x");  // the text is full: a beep
       return k;
     }(),
     "", 3, 24},
    {"→ over a last single byte at the width leaves one space, within it", 16, "ABCDEFGHIJKLMNO",
     [] {
       // Fifteen presses pass the fifteen letters, the last leaving a blank under the cursor. The
       // sixteenth would need 15 + 1 <= 15 and beeps.
       std::vector<std::string> k(16, keys::kRight);
       k.push_back(kRet);
       return k;
     }(),
     "ABCDEFGHIJKLMNO ", 1},
    {"a paste is typed at the cursor", 8, "ac", {keys::kRight, keys::Paste("bb"), kRet}, "abbc", 0},
    {"a paste too long: what fits is taken, one beep for the rest",
     8,
     "ab",
     {keys::Paste("cdefghijk"), kRet},
     "cdefghab",
     1},
    {"a pasted double-byte character that does not fit ends the paste",
     5,
     "abc",
     {keys::Paste(kKan + kJi + "d"), kRet},
     kKan + "abc",
     1},
    {"a pasted character the machine cannot hold: one beep, the rest taken",
     8,
     "",
     {keys::Paste("a\x7F"
                  "b\x7F"
                  "c"),
      kRet},
     "abc",
     1},
    {"an empty paste does nothing, silently", 8, "ab", {keys::Paste(""), kRet}, "ab", 0},
    {"↓ acts as →", 8, "abc", {keys::kDown, keys::kDown, "x", kRet}, "abxc", 0},
    {"↑ acts as ←", 8, "abc", {keys::kRight, keys::kUp, "x", kRet}, "xabc", 0},
    {"DEL removes the character under the cursor", 8, "abc", {keys::kDel, kRet}, "bc", 0},
    {"DEL on the last character",
     8,
     "abc",
     {keys::kRight, keys::kRight, keys::kDel, kRet},
     "ab",
     0},
    {"DEL on the space that → left behind removes it",
     8,
     "ab",
     {keys::kRight, keys::kRight, keys::kDel, kRet},
     "ab",
     0},
    {"DEL at the end does nothing, silently", 8, "", {"a", "b", keys::kDel, kRet}, "ab", 0},
    {"DEL removes a double-byte character whole", 8, kKan + kJi, {keys::kDel, kRet}, kJi, 0},
    {"a double-byte character that does not fit beeps",
     16,
     std::string(15, 'a'),
     {kKan, kRet},
     std::string(15, 'a'),
     1},
    {"a single byte that fits is taken",
     16,
     std::string(15, 'a'),
     {"b", kRet},
     "b" + std::string(15, 'a'),
     0},
    {"named keys never change the text",
     8,
     "abc",
     {keys::kF1, keys::kTab, keys::kHelp, keys::kIns, keys::kHomeClr, keys::kRollUp, kRet},
     "abc",
     0},
    {"a text longer than the width: insertion beeps, deletion works",
     4,
     "abcdef",
     {"x", keys::kDel, kRet},
     "bcdef",
     1},
    {"half-width katakana are one byte each",
     3,
     "",
     {"\xB1", "\xB2", "\xB3", "\xB4", kRet},
     "\xB1\xB2\xB3",
     1},
};

// GoogleTest finds this by the type's namespace and prints the description of a failing case
// instead of its raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.what; }

class LineEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditTest, Edits) {
  const EditCase& c = GetParam();
  TestProgram p;
  int cursor = -1;
  for (const auto& k : c.keys) p.hm.keyboard.Push(k);
  // The hook must be set before LineEdit starts, since the editor reads all its keys within that
  // one call.
  p.hm.keyboard.before_key = [&] {
    // With one key still pending, the keys before it have all been acted on, so this is the column
    // they left. The last key itself cannot change the sample.
    if (p.hm.keyboard.Pending() == 1) cursor = p.hm.screen.CursorColumn();
  };
  std::string result;
  // LineEdit returns on RETURN or ESC. A script that ends with another key leaves by ScriptEnded
  // instead, and result stays empty.
  try {
    result = LineEdit(p.state, 10, 10, c.width, c.initial);
  } catch (const ScriptEnded&) {
  }
  // A case with a column may have no ending key, so its text and KeyName are not looked at.
  if (c.cursor_column >= 0) {
    EXPECT_EQ(cursor, c.cursor_column);
  } else {
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(p.state.KeyName, c.keys.back() == kEsc ? "ESC" : "RETURN");
  }
  EXPECT_EQ(p.Beeps(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEditTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores, so blanks,
                           // commas and arrows are dropped. The index keeps names apart that would
                           // otherwise come out alike: "BS at the start beeps" becomes
                           // BSatthestartbeeps5.
                           std::string name;
                           // The cast below is needed because isalnum is undefined for negative
                           // values, which the UTF-8 bytes of the arrows can be where char is
                           // signed.
                           for (char ch : std::string(param_info.param.what))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name + std::to_string(param_info.index);
                         });

TEST(LineEdit, DrawsInPlaceAndWipesWhatIsRemoved) {
  TestProgram p;
  p.hm.screen.Locate(10, 1);
  // The row is filled with a visible character first, so each column the editor writes or wipes
  // shows up.
  p.hm.screen.Write(std::string(80, '#'));
  // Three steps leave abc before the cursor and d under it. BS goes back to column 7 and writes d
  // and six blanks, up to column 13, one past the area's end at 12. Z then goes in at 7 with d
  // after it.
  p.Keys({keys::kRight, keys::kRight, keys::kRight, keys::kBs, "Z", keys::kReturn});
  LineEdit(p.state, 10, 5, 8, "abcd");
  // The area shows the text padded to its width in (7, 0); BS wrote the rest
  // of the text and six spaces, which wipe past the area's end.
  EXPECT_EQ(p.Row(10), "####abZd     " + std::string(67, '#'));
  EXPECT_EQ(p.ColourAt(10, 5), (Colour{7, 0}));
  // On return the cursor is back at the start of the area, not where the editing ended, and
  // hidden.
  EXPECT_EQ(p.hm.screen.CursorColumn(), 5);
  EXPECT_FALSE(p.hm.screen.CursorVisible());
}

TEST(LineEdit, TheInitialTextIsShownCutToTheWidth) {
  TestProgram p;
  p.Keys({keys::kEsc});
  LineEdit(p.state, 5, 1, 3, "a" + kKan + "xyz");
  // The letter and the double-byte character fill the three columns exactly; the blank fourth byte
  // shows that x was not drawn.
  EXPECT_EQ(p.hm.screen.RowBytes(5).substr(0, 4), "a\x8A\xBF ");
}

// Pastes are asked for while the editor runs, and only then.
TEST(LineEdit, AcceptsPastesWhileItRuns) {
  TestProgram p;
  p.hm.keyboard.Push("a");
  p.hm.keyboard.Push(keys::kReturn);
  std::vector<bool> accepted;
  // Samples the flag at each key read, that is, from inside the running editor.
  p.hm.keyboard.before_key = [&] { accepted.push_back(p.hm.keyboard.pastes); };
  EXPECT_FALSE(p.hm.keyboard.pastes);
  EXPECT_EQ(LineEdit(p.state, 10, 10, 8, ""), "a");
  // One sample for the letter and one for RETURN: pastes are still accepted while the ending key
  // is awaited.
  EXPECT_EQ(accepted, (std::vector<bool>{true, true}));
  EXPECT_FALSE(p.hm.keyboard.pastes);
}

}  // namespace
}  // namespace veln
