// The real program in a real terminal: tmux, or a pseudo-terminal of the
// harness's own that answers the width probe as a CJK terminal would.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "e2e/pty_harness.h"
#include "platform/sjis.h"
#include "platform/terminal/renderer.h"
#include "support/fake_fcitx.h"

namespace veln::e2e {
namespace {

const std::string kGuide = "<< ｺﾏﾝﾄﾞ >>";

// A cell shown in a colour behind its text: the selected card, the list
// cursor (reverse video on the old machine).
bool Highlighted(const VtCell& c) { return c.reverse || (c.bg != 9 && c.bg != 0); }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The columns a row of text takes in a terminal of that ambiguous width.
int Columns(const std::string& utf8, int ambiguous_width) {
  int n = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t c = sjis::NextUtf8(utf8, pos);
    n += terminal::IsWide(c) ? 2 : terminal::IsAmbiguousWidth(c) ? ambiguous_width : 1;
  }
  return n;
}

// The text from `column` on, as the terminal lays it out.
std::string FromColumn(const std::string& utf8, int column, int ambiguous_width) {
  int at = 1;
  std::size_t pos = 0;
  while (pos < utf8.size() && at < column) {
    char32_t c = sjis::NextUtf8(utf8, pos);
    at += terminal::IsWide(c) ? 2 : terminal::IsAmbiguousWidth(c) ? ambiguous_width : 1;
  }
  return at == column ? utf8.substr(pos)
                      : "<no character starts in column " + std::to_string(column) + ">";
}

std::string StartsWith(const std::string& text, std::size_t n) { return text.substr(0, n); }

void ExpectCardViewLaidOut(VelnTerminal& t, int width) {
  std::vector<std::string> rows = t.Screen();
  // tmux leaves out cells never written at the end of a row (row 2); no
  // row may be wider than 80, and the rows drawn to their end are exactly 80.
  for (int r = 1; r <= 25; ++r) {
    const std::string& row = rows[static_cast<std::size_t>(r - 1)];
    if (r >= 3)
      EXPECT_EQ(Columns(row, width), 80) << "row " << r << ": " << row;
    else
      EXPECT_LE(Columns(row, width), 80) << "row " << r << ": " << row;
  }
  const std::string title = "  Ｖeln Ver1.02";
  EXPECT_EQ(StartsWith(rows[0], title.size()), title);
  // Heavy frame lines without a gap, whatever the width.
  std::string bottom = width == 1 ? "┗" + Repeat("━", 77) + "┛ " : "┗" + Repeat("━", 38) + "┛";
  for (int r : {9, 16, 23}) EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], bottom) << "row " << r;
  EXPECT_EQ(StartsWith(FromColumn(rows[3], 19, width), 3), "│") << rows[3];
  EXPECT_EQ(StartsWith(FromColumn(rows[3], 21, width), 3), "TEL");
  EXPECT_EQ(StartsWith(FromColumn(rows[23], 3, width), kGuide.size()), kGuide);
  EXPECT_EQ(StartsWith(FromColumn(rows[23], 19, width), 4), ":ｽ") << rows[23];
  EXPECT_EQ(StartsWith(FromColumn(rows[24], 72, width), 8), "Q:終了") << rows[24];
}

TEST(TerminalE2eTest, CardViewInTmuxAt80x25) {
  VelnTerminal t;
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了")) << t.ScreenText();
  ExpectCardViewLaidOut(t, 1);
  t.Key("q");
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_TRUE(t.TerminalRestored());
  EXPECT_TRUE(t.DataExists("ADRS_J2.DAT"));
}

TEST(TerminalE2eTest, CardViewInATerminalWithWideAmbiguousCharacters) {
  Options o;
  o.backend = Options::Backend::kPty;
  o.ambiguous_width = 2;
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了")) << t.ScreenText();
  // The first frame goes out with the probe, laid out for width 1; the
  // terminal's answer has it drawn again for width 2.
  t.Settle();
  ExpectCardViewLaidOut(t, 2);
  EXPECT_TRUE(t.Vt().At(9, 79).wide);
  t.Key("q");
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_TRUE(t.TerminalRestored());
}

// The probe's questions and the first frame go out in one write: the frame
// is on the screen before the answers come, and drawn again only where
// they give another width.
TEST(TerminalE2eTest, TheFirstFrameGoesOutWithTheProbeAndIsDrawnAgainOnlyForAnotherWidth) {
  for (int width : {1, 2}) {
    Options o;
    o.backend = Options::Backend::kPty;
    o.ambiguous_width = width;
    o.answer_delay = milliseconds(100);  // within the probe's time-out
    VelnTerminal t(o);
    t.Start();
    ASSERT_TRUE(t.WaitForText("Q:終了", milliseconds(80))) << width << "\n" << t.ScreenText();
    EXPECT_TRUE(t.AnswersPending()) << width;
    const std::size_t first = t.OutputSize();
    t.Settle(milliseconds(300));
    const std::string after = t.OutputSince(first);
    if (width == 1) {
      EXPECT_EQ(after, "");
    } else {
      EXPECT_NE(after.find("\x1B[2J"), std::string::npos) << "a repaint";
      ExpectCardViewLaidOut(t, 2);
    }
    t.Key("q");
    ASSERT_TRUE(t.WaitForExit());
  }
}

TEST(TerminalE2eTest, ATerminalThatNeverAnswersTheProbeIsNotWaitedFor) {
  Options o;
  o.backend = Options::Backend::kPty;
  o.ambiguous_width = 2;
  o.answer_probe = false;
  VelnTerminal t(o);
  auto start = std::chrono::steady_clock::now();
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了", milliseconds(3000)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1500));
  // Width 1 assumed: the run of arrows is off, the text after it is not.
  std::vector<std::string> rows = t.Screen();
  EXPECT_EQ(t.Vt().At(24, 19).ch, ":");
  EXPECT_EQ(t.Vt().At(25, 72).ch, "Q");
}

TEST(TerminalE2eTest, TheInputMethodIsSwitchedOffOnceTheFirstScreenIsOut) {
  test::FakeFcitx fake("2");
  Options o;
  o.backend = Options::Backend::kPty;
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了")) << t.ScreenText();
  // Asked and switched off before any key: the start's switch, made late.
  EXPECT_TRUE(t.WaitUntil([&] { return fake.Log() == "state\n-c\n"; })) << fake.Log();
  t.Key("q");
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(fake.Log(), "state\n-c\n");
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TerminalE2eTest, TheEnvironmentVariablesOverrideTheProbe) {
  const std::string width_question = "\x1B[2;1H\xE2\x96\xBD\x1B[6n";
  struct {
    std::vector<std::pair<std::string, std::string>> env;
    bool width_asked;
    std::size_t questions;
  } const cases[] = {
      {{{"VELN_AMBIGUOUS_WIDTH", "2"}, {"VELN_REPEAT", "0"}}, false, 0},
      {{{"VELN_AMBIGUOUS_WIDTH", "2"}, {"VELN_REPEAT", "1"}}, false, 0},
      {{{"VELN_AMBIGUOUS_WIDTH", "2"}}, false, 1},  // only whether it repeats
  };
  for (const auto& c : cases) {
    Options o;
    o.backend = Options::Backend::kPty;
    o.ambiguous_width = 2;
    o.answer_probe = false;
    o.env = c.env;
    VelnTerminal t(o);
    t.Start();
    ASSERT_TRUE(t.WaitForText("Q:終了"));
    ExpectCardViewLaidOut(t, 2);
    std::string out = t.OutputSince(0);
    EXPECT_EQ(out.find(width_question) != std::string::npos, c.width_asked) << c.env.size();
    EXPECT_EQ(Count(out, "\x1B[6n"), c.questions) << c.env.size();
  }
}

std::vector<std::string> LogLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(TerminalE2eTest, EveryTerminalKeyReachesTheProgramAsItsPc98Value) {
  struct {
    const char* key;    // tmux's name, or text typed as it is
    const char* value;  // what the program receives, in hex
  } const kMap[] = {
      {"F1", "003B"},   {"F2", "003C"},    {"F3", "003D"},     {"F4", "003E"},
      {"F5", "003F"},   {"F6", "0040"},    {"F7", "0041"},     {"F8", "0042"},
      {"F9", "0043"},   {"F10", "0044"},   {"S-F1", "0054"},   {"S-F10", "005D"},
      {"C-F1", "005E"}, {"C-F10", "0067"}, {"Up", "0048"},     {"Down", "0050"},
      {"Left", "004B"}, {"Right", "004D"}, {"Home", "0047"},   {"End", "004F"},
      {"IC", "0052"},   {"DC", "0053"},    {"PageUp", "0051"}, {"PageDown", "0049"},
      {"BSpace", "08"}, {"Enter", "0D"},   {"Tab", "09"},      {"C-c", "03"},
      {"C-s", "13"},    {"C-q", "11"},     {"C-z", "1A"},      {"Escape", "1B"},
      {"a", "61"},      {"あ", "82A0"},    {"ｱ", "B1"},
  };
  Options o;
  o.env = {{"VELN_KEY_LOG", "keys.log"}};
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了"));
  std::filesystem::path log = t.ScratchDir() / "keys.log";
  std::vector<std::string> expected;
  for (const auto& k : kMap) {
    if (std::string(k.key).size() > 1 && static_cast<unsigned char>(k.key[0]) < 0x80)
      t.Key(k.key);
    else
      t.Type(k.key);
    expected.push_back(k.value);
    // One key at a time, so that a lone ESC is told from a sequence by the wait.
    ASSERT_TRUE(t.WaitUntil([&] { return LogLines(log).size() == expected.size(); })) << k.key;
  }
  EXPECT_EQ(LogLines(log), expected);
}

TEST(TerminalE2eTest, AKeyTypedAheadOfTheFirstScreenIsReadAsTerminfoSpellsIt) {
  Options o;
  o.backend = Options::Backend::kPty;
  o.term = "rxvt";  // SHIFT+HOME is ESC [ 7 $ there: terminfo's, none of the xterm forms
  o.env = {{"VELN_KEY_LOG", "keys.log"}};
  o.typed_with_answer = "\x1B[7$";  // read with the probe's answers
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了")) << t.ScreenText();
  std::filesystem::path log = t.ScratchDir() / "keys.log";
  EXPECT_TRUE(t.WaitUntil([&] { return LogLines(log) == std::vector<std::string>{"0077"}; }))
      << testing::PrintToString(LogLines(log));
}

TEST(TerminalE2eTest, ResizeBelow80x25ShowsANoticeAndBackRepaints) {
  VelnTerminal t;
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了"));
  t.Resize(60, 20);
  ASSERT_TRUE(t.WaitForText("80x25")) << t.ScreenText();
  EXPECT_EQ(t.ScreenText().find("Q:終了"), std::string::npos);
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitForText("Q:終了")) << t.ScreenText();
  ExpectCardViewLaidOut(t, 1);
  t.Key("Down");  // keys work again: the selection moves to the second card
  ASSERT_TRUE(t.WaitUntil([&] { return t.ScreenText().find("80x25") == std::string::npos; }));
  t.Key("q");
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
}

// While a field is edited the cursor is shown at the editing place; the
// notice of a too small terminal hides it, and the repaint once the
// terminal is large enough again must show it where it was.
TEST(TerminalE2eTest, TheCursorComesBackAfterTheTerminalWasTooSmall) {
  Options o;
  o.backend = Options::Backend::kPty;
  VelnTerminal t(o);
  VELN_REQUIRE_TERMINAL(t);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了"));
  t.Keys({"Enter", "Enter"});  // edit the name of the first card
  ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀを入力して"));
  t.Settle();
  ASSERT_TRUE(t.Vt().CursorVisible());
  EXPECT_EQ(t.Vt().CursorRow(), 4);
  EXPECT_EQ(t.Vt().CursorColumn(), 3);
  t.Resize(70, 20);
  ASSERT_TRUE(t.WaitForText("80x25"));
  t.Settle();
  EXPECT_FALSE(t.Vt().CursorVisible());
  t.Resize(80, 25);
  ASSERT_TRUE(t.WaitForText("ﾃﾞｰﾀを入力して"));
  t.Settle();
  EXPECT_TRUE(t.Vt().CursorVisible()) << "after the repaint";
  EXPECT_EQ(t.Vt().CursorRow(), 4);
  EXPECT_EQ(t.Vt().CursorColumn(), 3);
  t.Type("ab");
  ASSERT_TRUE(t.WaitUntil([&] { return t.Vt().CursorColumn() == 5; }));
  EXPECT_TRUE(t.Vt().CursorVisible()) << "while typing";
}

// LANG=C names no charset that can show Japanese: the program writes UTF-8
// (what most terminals are) and says so on standard error, before it takes
// the screen; VELN_CHARSET chooses without a word.
TEST(TerminalE2eTest, ALocaleThatCannotShowJapaneseIsToldOnStandardError) {
  const std::string alternate = "\x1B[?1049h";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string guide;  // "終了" as the terminal gets it
    bool note;
  } runs[] = {
      {"LC_ALL=C", {{"LC_ALL", "C"}}, "\xE7\xB5\x82\xE4\xBA\x86", true},
      {"VELN_CHARSET=EUC-JP", {{"LC_ALL", "C"}, {"VELN_CHARSET", "EUC-JP"}}, "\xBD\xAA\xCE\xBB",
       false},
      {"VELN_CHARSET=SHIFT_JIS", {{"LC_ALL", "C"}, {"VELN_CHARSET", "SHIFT_JIS"}},
       "\x8F\x49\x97\xB9", false},
      {"LC_ALL=C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, "\xE7\xB5\x82\xE4\xBA\x86", false},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    Options o;
    o.backend = Options::Backend::kPty;
    o.env = run.env;
    VelnTerminal t(o);
    VELN_REQUIRE_TERMINAL(t);
    t.Start();
    ASSERT_TRUE(t.WaitUntil([&] { return t.OutputSince(0).find(run.guide) != std::string::npos; }))
        << t.OutputSince(0);
    std::string out = t.OutputSince(0);
    std::size_t screen = out.find(alternate);
    ASSERT_NE(screen, std::string::npos);
    std::size_t note = out.find("veln: ");
    ASSERT_EQ(note != std::string::npos, run.note) << out.substr(0, screen);
    if (run.note) {
      EXPECT_LT(note, screen) << "told before the screen is taken";
      EXPECT_NE(out.substr(note, screen - note).find("UTF-8"), std::string::npos);
    }
    t.Type("q");
    ASSERT_TRUE(t.WaitForExit());
    EXPECT_EQ(t.ExitCode(), 0);
  }
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, SavesTheIndexFileAndRestoresTheTerminal) {
  VelnTerminal t;
  std::string card = "Yamada\r\n03-1234\r\n\r\n\r\n\r\n\r\n";
  std::string file;
  for (int i = 0; i < 64; ++i) file += i == 0 ? card : "\r\n\r\n\r\n\r\n\r\n\r\n";
  t.WriteData("ADRS_J2.DAT", file);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Yamada"));
  std::filesystem::remove(t.DataDir() / "ADRS_J2.DAT");
  t.Signal(GetParam());
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 128 + GetParam()) << "as shells expect of a program a signal ended";
  EXPECT_TRUE(t.TerminalRestored());
  EXPECT_EQ(t.ReadData("ADRS_J2.DAT"), file) << "the table was saved as Q saves it";
}

// The hang-up and every other signal whose default is to end the program
// (the timers', the user signals, the CPU limit, a bad system call).
INSTANTIATE_TEST_SUITE_P(EveryEndingSignal, SignalTest,
                         ::testing::Values(SIGHUP, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                           SIGPROF, SIGXCPU, SIGSYS),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return std::string(sigabbrev_np(p.param));
                         });

TEST(TerminalE2eTest, TheCommandInterpreterGetsTheTerminalAndGivesItBack) {
  Options o;
  o.env = {{"SHELL", "/bin/sh"}, {"PS1", "shell$ "}};
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了"));
  t.Key("h");
  ASSERT_TRUE(t.WaitForText("shell$")) << t.ScreenText();
  t.Type("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo | tr '\\n' +; echo\r");
  ASSERT_TRUE(t.WaitForText("icanon+echo+") || t.WaitForText("echo+icanon+")) << t.ScreenText();
  t.Type("exit\r");
  ASSERT_TRUE(t.WaitForText("Q:終了")) << t.ScreenText();
  ExpectCardViewLaidOut(t, 1);
  t.Key("q");
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 0);
  EXPECT_TRUE(t.TerminalRestored());
}

TEST(TerminalE2eTest, AFileErrorIsReportedAfterTheTerminalIsRestored) {
  Options o;
  o.backend = Options::Backend::kPty;
  o.write_config = false;
  VelnTerminal t(o);
  std::filesystem::create_directory(t.ProgramDir() / "VELN_T.INI");  // cannot be written as a file
  t.Start();
  ASSERT_TRUE(t.WaitForExit());
  EXPECT_EQ(t.ExitCode(), 1);
  EXPECT_TRUE(t.TerminalRestored());
  EXPECT_FALSE(t.Vt().AlternateScreen());
  std::string text = t.ScreenText();
  EXPECT_NE(text.find("veln: "), std::string::npos) << text;
  EXPECT_NE(text.find("VELN_T.INI を書き込めません"), std::string::npos) << text;
  EXPECT_EQ(text.find("^["), std::string::npos) << "the probe's answers echoed: " << text;
  EXPECT_GT(t.OutputSince(0).find("VELN_T.INI"), t.OutputSince(0).rfind("\x1B[?1049l"))
      << "the report comes after the alternate screen is left";
}

TEST(TerminalE2eTest, AKeyThatChangesNothingWritesNothing) {
  Options o;
  o.backend = Options::Backend::kPty;
  o.env = {{"VELN_KEY_LOG", "keys.log"}};
  VelnTerminal t(o);
  t.Start();
  ASSERT_TRUE(t.WaitForText("Q:終了"));
  t.Settle();
  std::size_t mark = t.OutputSize();
  t.Key("Up");  // already at the first card: the cards are redrawn as they were
  ASSERT_TRUE(t.WaitUntil([&] { return LogLines(t.ScratchDir() / "keys.log").size() == 1; }));
  t.Settle();
  EXPECT_EQ(t.OutputSince(mark), "");
  t.Key("Down");
  ASSERT_TRUE(t.WaitUntil([&] { return !Highlighted(t.Vt().At(3, 1)); }));
}

// REP sequences (CSI n b) in the bytes.
std::size_t Repeats(const std::string& out) {
  std::size_t n = 0;
  for (std::size_t at = out.find("\x1B["); at != std::string::npos;
       at = out.find("\x1B[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    if (end < out.size() && out[end] == 'b') ++n;
  }
  return n;
}

// Where two emulated screens differ (characters, colours, reverse, rules),
// or "" when they are the same cell for cell.
std::string FirstDifference(const VtScreen& a, const VtScreen& b) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const VtCell &x = a.At(r, c), &y = b.At(r, c);
      // A blank's foreground shows nowhere: an erased blank and a written one
      // look the same.
      bool plain_blanks = x.ch == " " && y.ch == " " && !x.underline && !y.underline &&
                          !x.overline && !y.overline && !x.reverse && !y.reverse;
      if (plain_blanks && x.bg == y.bg && x.bg_bright == y.bg_bright) continue;
      if (!(x.ch == y.ch && x.fg == y.fg && x.bg == y.bg && x.reverse == y.reverse &&
            x.underline == y.underline && x.overline == y.overline && x.bright == y.bright &&
            x.bg_bright == y.bg_bright))
        return "row " + std::to_string(r) + ", column " + std::to_string(c) + ": '" + x.ch +
               "' against '" + y.ch + "'" + (x.ch == y.ch ? " (attributes)" : "");
    }
  }
  return "";
}

// The list view with its highlight moved, on terminals that repeat (REP)
// and on terminals that do not, whatever their terminfo says: REP is sent
// only where terminfo has it and the terminal showed it works, in time or
// after the probe's time-out (or VELN_REPEAT says so), and every screen, the first one with the
// probe printed over included, is the same cell for cell.
// The list view scrolled a line at a time, down and back up: where the
// terminal has a scroll region the rows are scrolled there and only the
// new line and the highlight are written; the screen is every time the one
// a full repaint (SIGWINCH) draws.
TEST(TerminalE2eTest, TheListScrollsInTheTerminalsRegionAndLooksAsRepainted) {
  auto sj = [](const std::string& utf8) { return *sjis::FromUtf8(utf8); };
  const char* family[] = {"山田", "鈴木", "田中", "佐藤"};
  std::string book;
  for (int i = 0; i < 64; ++i)
    book += sj(std::string(family[i % 4]) + std::to_string(i + 1)) + "\r\n03-1234-" +
            std::to_string(1000 + i) + "\r\n\r\n\r\n" + sj("東京都" + std::to_string(i)) +
            "\r\n\r\n";
  const struct {
    const char* term;
    const char* up;    // what a step that scrolls the list up sends; nullptr: no region
    const char* down;  // and one that scrolls it down
  } terms[] = {{"xterm-256color", "\x1B[1S", "\x1B[1T"},
               {"linux", "\n\x1B[r", "\x1BM\x1B[r"},
               {"ansi", nullptr, nullptr}};
  for (const auto& term : terms) {
    SCOPED_TRACE(term.term);
    Options o;
    o.backend = Options::Backend::kPty;
    o.term = term.term;
    VelnTerminal t(o);
    t.WriteData("ADRS_J2.DAT", book);
    t.Start();
    ASSERT_TRUE(t.WaitForText("Q:終了"));
    t.Type("l");
    ASSERT_TRUE(t.WaitUntil([&] { return Highlighted(t.Vt().At(3, 2)); }));
    t.Settle();
    for (const char* key : {"Down", "Up"}) {
      SCOPED_TRACE(key);
      std::string steps;
      for (int i = 0; i < 25; ++i) {
        std::size_t mark = t.OutputSize();
        t.Key(key);
        t.Settle(milliseconds(30));
        if (i >= 21) steps += t.OutputSince(mark);  // the list scrolls
      }
      const char* scroll = std::string(key) == "Down" ? term.up : term.down;
      if (scroll) {
        EXPECT_NE(steps.find(scroll), std::string::npos) << steps;
      } else {
        EXPECT_EQ(steps.find("r\x1B"), std::string::npos) << steps;
      }
      VtScreen scrolled = t.Vt();
      kill(t.ProgramPid(), SIGWINCH);
      std::size_t mark = t.OutputSize();
      ASSERT_TRUE(t.WaitUntil([&] { return t.OutputSince(mark).find("\x1B[2J") != std::string::npos; }));
      t.Settle();
      EXPECT_EQ(FirstDifference(scrolled, t.Vt()), "");
    }
  }
}

TEST(TerminalE2eTest, TheListViewLooksTheSameWithAndWithoutRepeats) {
  auto sj = [](const char* utf8) { return *sjis::FromUtf8(utf8); };
  std::string book;
  for (int i = 0; i < 64; ++i) {
    std::string name = i < 3 ? sj(i == 1 ? "鈴木花子" : "山田太郎") : std::string();
    std::string phone = i < 3 ? "03-1234-5678" : "";
    std::string address = i < 2 ? sj("東京都千代田区千代田1-1") : std::string();
    book += name + "\r\n" + phone + "\r\n\r\n\r\n" + address + "\r\n\r\n";
  }
  struct Run {
    const char* what;
    const char* term;
    Rep rep;
    int answer_ms;            // how late its answers come; -1: never
    const char* veln_repeat;  // or nullptr
    bool repeat_asked;        // terminfo has rep and nothing forces it
    bool repeats;
  };
  const Run runs[] = {
      {"xterm that repeats", "xterm-256color", Rep::kRepeats, 0, nullptr, true, true},
      {"terminfo without rep", "screen-256color", Rep::kRepeats, 0, nullptr, false, false},
      {"xterm entry, REP ignored", "xterm-256color", Rep::kIgnored, 0, nullptr, true, false},
      {"xterm entry, REP printed", "xterm-256color", Rep::kPrinted, 0, nullptr, true, false},
      {"xterm entry, no answers", "xterm-256color", Rep::kRepeats, -1, nullptr, true, false},
      {"repeats, answers late", "xterm-256color", Rep::kRepeats, 300, nullptr, true, true},
      {"REP ignored, answers late", "xterm-256color", Rep::kIgnored, 300, nullptr, true, false},
      {"VELN_REPEAT=0", "xterm-256color", Rep::kRepeats, 0, "0", false, false},
      {"VELN_REPEAT=1", "screen-256color", Rep::kRepeats, 0, "1", false, true},
  };
  std::optional<VtScreen> first_screen, moved_screen;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    Options o;
    o.backend = Options::Backend::kPty;
    o.term = run.term;
    o.rep = run.rep;
    o.answer_probe = run.answer_ms >= 0;
    o.answer_delay = milliseconds(std::max(0, run.answer_ms));
    if (run.veln_repeat) o.env = {{"VELN_REPEAT", run.veln_repeat}};
    VelnTerminal t(o);
    t.WriteData("ADRS_J2.DAT", book);
    t.Start();
    ASSERT_TRUE(t.WaitForText("Q:終了"));
    t.Settle();
    if (!first_screen) first_screen = t.Vt();
    EXPECT_EQ(FirstDifference(t.Vt(), *first_screen), "");
    t.Type("l");
    ASSERT_TRUE(t.WaitUntil([&] { return Highlighted(t.Vt().At(3, 2)); }));
    ASSERT_TRUE(t.WaitUntil([&] { return !t.AnswersPending(); }));
    t.Settle();
    std::size_t mark = t.OutputSize();
    t.Key("Down");
    ASSERT_TRUE(t.WaitUntil([&] { return Highlighted(t.Vt().At(4, 2)); }));
    t.Settle();
    std::string move = t.OutputSince(mark);
    EXPECT_EQ(Repeats(move) > 0, run.repeats) << move;
    if (!run.repeats) {
      std::size_t questions = run.repeat_asked ? 1 : 0;
      EXPECT_EQ(Repeats(t.OutputSince(0)), questions) << "none but the probe's question";
    }
    if (!moved_screen) {
      moved_screen = t.Vt();
      for (int c = 1; c <= 80; ++c) {
        EXPECT_FALSE(Highlighted(t.Vt().At(3, c))) << "column " << c;
        EXPECT_TRUE(Highlighted(t.Vt().At(4, c))) << "column " << c;
      }
    }
    EXPECT_EQ(FirstDifference(t.Vt(), *moved_screen), "");
  }
}

}  // namespace
}  // namespace veln::e2e
