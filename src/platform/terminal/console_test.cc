/*
 * Checks the helpers around the console without ever starting a session: conversion of host paths
 * and arguments to Shift-JIS, escaping of control characters, the start-up probe, and the settings
 * read from the environment. The probe is driven in two ways, through an emulated terminal whose
 * replies pass through a KeyDecoder, and by reports handed straight to Take. Several tests set
 * environment variables, which the whole process shares, so each case must set its variables
 * before the call that reads them and must not inherit those of an earlier case.
 */
#include "platform/terminal/console.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "e2e/vt_screen.h"
#include "platform/sjis.h"
#include "platform/terminal/capabilities.h"
#include "platform/terminal/charset.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/process.h"
#include "platform/terminal/terminfo.h"

namespace veln::terminal {
namespace {

TEST(ConsoleTest, HostPathsBecomeShiftJisDosPaths) {
  EXPECT_EQ(DosPathOf("/usr/local/bin/veln"), "\\usr\\local\\bin\\veln");
  // The UTF-8 bytes E5 B1 B1 become the Shift-JIS pair 8E 52, while the slashes on either side
  // turn into backslashes.
  EXPECT_EQ(DosPathOf("/home/\xE5\xB1\xB1/veln"), "\\home\\\x8E\x52\\veln");  // 山
  // FF can never occur in valid UTF-8, so the byte passes through as it is, yet the separators
  // around it are still turned.
  EXPECT_EQ(DosPathOf("/tmp/\xFF/veln"), "\\tmp\\\xFF\\veln")
      << "kept as bytes where it does not convert";
}

TEST(ConsoleTest, TheProgramDirectoryCanBeNamedInTheEnvironment) {
  // The console is never started, so descriptors 0 and 1 need not be terminals: the constructor
  // changes no terminal mode, and the destructor's Restore returns at once.
  Console console(0, 1);
  TerminalProcess process(console, {});
  // Set after the process object was built, so the variable has to be read when ProgramPath is
  // called. The trailing slash must not give a doubled separator before the program name.
  setenv("VELN_PROGRAM_DIR", "/srv/veln/", 1);
  EXPECT_EQ(process.ProgramPath(), "\\srv\\veln\\veln");
  unsetenv("VELN_PROGRAM_DIR");
  // Without the variable the path is that of the running binary, so this holds only while the test
  // binary's path contains veln_tests.
  std::string own = process.ProgramPath();
  EXPECT_EQ(own.substr(0, 1), "\\");
  EXPECT_NE(own.find("veln_tests"), std::string::npos) << own;
}

TEST(ConsoleTest, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string text;
    Charset charset;
    // Literals are split after \x07 and \x9B because a hex escape takes in every hex digit that
    // follows: "\x07b" would be one escape, not BEL and a letter.
    std::string shown;
  } const cases[] = {
      {"D:\\ok\\VELN_T.INI", Charset::kUtf8, "D:\\ok\\VELN_T.INI"},
      {"a\x1B]2;x\x07"
       "b",
       Charset::kUtf8, "a\\x1B]2;x\\x07b"},
      {"\x7F\n\t", Charset::kUtf8, "\\x7F\\x0A\\x09"},
      {"\xC2\x9B"
       "2J",
       Charset::kUtf8, "\\u009B2J"},                                     // CSI as a C1 control
      {"\xC2\xA9\xE5\xB1\xB1", Charset::kUtf8, "\xC2\xA9\xE5\xB1\xB1"},  // ©山 stay
      {"\x8E\xB1", Charset::kEucJp, "\x8E\xB1"},                         // half-width ｱ in EUC-JP
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControls(c.text, c.charset), c.shown) << c.text;
  EXPECT_EQ(EscapeControls("a\nb", Charset::kUtf8, true), "a\nb");
}

TEST(ConsoleTest, TheCommandTailIsTheArgumentsJoinedInShiftJis) {
  EXPECT_EQ(CommandTailOf({}), "");
  EXPECT_EQ(CommandTailOf({"/e"}), "/e");
  // An empty argument still gets its separator, hence the two spaces after /E.
  EXPECT_EQ(CommandTailOf({"/E", "", "\xE5\xB1\xB1"}), "/E  \x8E\x52");
  EXPECT_EQ(CommandTailOf({"\xFF"}), "\xFF");
}

TEST(ConsoleTest, WidthFromTheProbesReport) {
  // The question prints its character from column 1, so the reported column is one more than the
  // width: column 2 means width 1, column 3 means width 2. Any other column tells nothing.
  EXPECT_EQ(WidthFromReport(2), 1);
  EXPECT_EQ(WidthFromReport(3), 2);
  EXPECT_EQ(WidthFromReport(1), std::nullopt);
  EXPECT_EQ(WidthFromReport(4), std::nullopt);
}

// The probe's questions put to an emulated terminal; its reports, decoded
// as the console decodes them, taken in the order they come.
StartupProbe AskTerminal(bool width, bool repeat, int ambiguous_width, e2e::Rep rep) {
  StartupProbe probe(width, repeat);
  e2e::VtScreen vt(25, 80, ambiguous_width, rep);
  KeyDecoder decoder;
  // Must be set before Feed: the decoder is drained once, right after it, and nothing waits for
  // later replies.
  vt.reply = [&](const std::string& bytes) { decoder.Add(bytes, 0); };
  vt.Feed(probe.Question());
  // Events of other kinds are dropped here, whereas Console::FinishProbe queues them as keys.
  while (auto e = decoder.Next())
    if (e->kind == KeyEvent::Kind::kCursorReport) probe.Take(e->row, e->column);
  return probe;
}

TEST(ConsoleTest, TheProbeTellsTheWidthAndWhetherTheTerminalRepeats) {
  struct {
    bool width, repeat;
    int ambiguous_width;
    e2e::Rep rep;
    // A question that is not asked leaves its default, width 1 or no REP, whatever the terminal
    // can do: with width false and a terminal of width 2, the result is still 1.
    int want_width;
    bool want_repeats;
  } const cases[] = {
      {true, true, 1, e2e::Rep::kRepeats, 1, true},  {true, true, 2, e2e::Rep::kRepeats, 2, true},
      {true, true, 2, e2e::Rep::kIgnored, 2, false}, {true, true, 1, e2e::Rep::kPrinted, 1, false},
      {true, true, 2, e2e::Rep::kPrinted, 2, false}, {true, false, 2, e2e::Rep::kRepeats, 2, false},
      {false, true, 2, e2e::Rep::kRepeats, 1, true}, {false, true, 1, e2e::Rep::kIgnored, 1, false},
  };
  for (const auto& c : cases) {
    StartupProbe p = AskTerminal(c.width, c.repeat, c.ambiguous_width, c.rep);
    SCOPED_TRACE(::testing::Message()
                 << "width " << c.width << " repeat " << c.repeat << " terminal width "
                 << c.ambiguous_width << " rep " << static_cast<int>(c.rep));
    EXPECT_TRUE(p.Answered());
    EXPECT_EQ(p.width(), c.want_width);
    EXPECT_EQ(p.repeats(), c.want_repeats);
  }
  // Goes to row 2, column 1, prints ▽ and asks for the cursor position.
  EXPECT_EQ(StartupProbe(true, false).Question(), "\x1B[2;1H\xE2\x96\xBD\x1B[6n")
      << "the width probe alone, as it always was";
  EXPECT_EQ(StartupProbe(false, false).Question(), "");
}

TEST(ConsoleTest, OnlyTheRepeatedColumnProvesRep) {
  // Ignored, printed as text in any of its forms, or answered on another
  // row: no REP.
  for (int column = 1; column <= 12; ++column) {
    // With the width question left out, the first report already counts as the answer about REP,
    // and it must name row 3, column 10.
    StartupProbe p(false, true);
    p.Take(3, column);
    EXPECT_EQ(p.repeats(), column == 10) << column;
  }
  StartupProbe other_row(false, true);
  other_row.Take(2, 10);
  EXPECT_FALSE(other_row.repeats());
  // The width report comes first; a terminal that stops after it has not
  // answered, and has not shown REP.
  StartupProbe half(true, true);
  half.Take(2, 3);
  EXPECT_FALSE(half.Answered());
  EXPECT_EQ(half.width(), 2);
  EXPECT_FALSE(half.repeats());
  // An unfinished probe still accepts its second report, which Console::TakeLateReport relies on
  // when the answer comes after the time-out.
  half.Take(3, 10);
  EXPECT_TRUE(half.Answered());
  EXPECT_TRUE(half.repeats());
  half.Take(3, 2);  // a late stray report changes nothing
  EXPECT_TRUE(half.repeats());
}

TEST(ConsoleTest, CharsetAndWidthFromTheEnvironment) {
  struct {
    const char* lang;
    Charset charset;
  } const cases[] = {
      {"ja_JP.UTF-8", Charset::kUtf8},           {"ja_JP.eucJP", Charset::kEucJp},
      {"ja_JP.EUC-JP", Charset::kEucJp},         {"ja_JP.SJIS", Charset::kShiftJis},
      {"ja_JP.Shift_JIS@x", Charset::kShiftJis}, {"C", Charset::kUtf8},
  };
  // LC_ALL and LC_CTYPE take precedence over LANG, so either would hide the values set below.
  unsetenv("LC_ALL");
  unsetenv("LC_CTYPE");
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(LocaleCharset(), c.charset) << c.lang;
  }
  setenv("LANG", "C.UTF-8", 1);
  for (const char* v : {"1", "2", "3", ""}) {
    setenv("VELN_AMBIGUOUS_WIDTH", v, 1);
    // Stays empty for "3" and "", which must read as no setting. Looking at v[0] is fine for ""
    // too, as it is the terminating zero.
    std::optional<int> want;
    if (v[0] == '1') want = 1;
    if (v[0] == '2') want = 2;
    EXPECT_EQ(AmbiguousWidthFromEnvironment(), want) << v;
  }
  unsetenv("VELN_AMBIGUOUS_WIDTH");
  for (const char* v : {"1", "0", "2", "yes", ""}) {
    setenv("VELN_REPEAT", v, 1);
    std::optional<bool> want;
    if (v[0] == '1') want = true;
    if (v[0] == '0') want = false;
    EXPECT_EQ(RepeatFromEnvironment(), want) << v;
  }
  unsetenv("VELN_REPEAT");
  EXPECT_EQ(RepeatFromEnvironment(), std::nullopt);
}

// The machine's black is erased rather than written only where erasing
// fills with the current background: terminfo's bce, or tmux (which does,
// although its entries do not say so).
TEST(ConsoleTest, ErasingInTheBackgroundColourFromTerminfoOrTmux) {
  const char* term = std::getenv("TERM");
  // Copied at once, because the pointer from getenv may not outlive the setenv and unsetenv calls
  // below.
  std::string saved_term = term ? term : "";
  const char* tmux = std::getenv("TMUX");
  std::string saved_tmux = tmux ? tmux : "";
  // When the tests themselves run inside tmux, the cases meant to be outside it would otherwise
  // see its variable.
  unsetenv("TMUX");
  const struct {
    const char* term;
    bool in_tmux;
    bool bce;
  } cases[] = {
      {"xterm-256color", false, true},   {"linux", false, true},
      {"screen-256color", false, false}, {"tmux-256color", false, false},
      {"tmux-256color", true, true},     {"screen-256color", true, true},
  };
  for (const auto& c : cases) {
    setenv("TERM", c.term, 1);
    if (c.in_tmux) setenv("TMUX", "/tmp/tmux-0/default,1,0", 1);
    // Loaded again for each case, after TERM is set, since the entry is chosen by that name.
    bool known = LoadTerminfo(1);
    ASSERT_TRUE(known) << c.term;
    EXPECT_EQ(ReadCapabilities(Charset::kUtf8, known).options.bce, c.bce)
        << c.term << (c.in_tmux ? " in tmux" : "");
    unsetenv("TMUX");
  }
  EXPECT_FALSE(ReadCapabilities(Charset::kUtf8, false).options.bce) << "no terminfo entry";
  // An empty copy stands for a variable that was not set, so it is removed rather than set to
  // nothing.
  if (saved_term.empty())
    unsetenv("TERM");
  else
    setenv("TERM", saved_term.c_str(), 1);
  if (!saved_tmux.empty()) setenv("TMUX", saved_tmux.c_str(), 1);
}

// The ESC time-out: the setting, else the kind of link the terminal is on.
TEST(ConsoleTest, TheEscapeTimeOutFromTheSettingAndTheLink) {
  struct Case {
    const char* setting;  // VELN_ESCAPE_MS, or nullptr
    const char* ssh;      // SSH_CONNECTION, or nullptr
    int ms;
  } const cases[] = {
      {nullptr, nullptr, kLocalEscapeMs},
      {nullptr, "192.0.2.1 50000 192.0.2.2 22", kRemoteEscapeMs},
      {"120", nullptr, 120},
      {"0", "192.0.2.1 50000 192.0.2.2 22", 0},  // the setting wins
      {"5000", nullptr, 5000},
      {"5001", nullptr, kLocalEscapeMs},  // out of range: as if unset
      {"-5", nullptr, kLocalEscapeMs},
      {"80ms", "192.0.2.1 50000 192.0.2.2 22", kRemoteEscapeMs},
      {"", nullptr, kLocalEscapeMs},
  };
  // The test's own environment may be an ssh session's: kept and put back.
  const char* kLinks[] = {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : kLinks) {
    const char* v = std::getenv(name);
    // The optional keeps a variable that was unset apart from one set to an empty string, so each
    // can be put back exactly.
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    unsetenv(name);
  }
  // setenv needs a real string, so nullptr in the table is turned into removing the variable.
  auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " / " + (c.ssh ? "ssh" : "local"));
    set("VELN_ESCAPE_MS", c.setting);
    set("SSH_CONNECTION", c.ssh);
    // A setting that is refused falls back by link, not to a fixed value: "80ms" over ssh gives
    // kRemoteEscapeMs, not 80, and "5001" without ssh gives kLocalEscapeMs.
    EXPECT_EQ(EscapeTimeoutFromEnvironment(), c.ms);
  }
  unsetenv("VELN_ESCAPE_MS");
  // The saved values were pushed in the order of kLinks, so one index serves both.
  for (std::size_t i = 0; i < saved.size(); ++i)
    set(kLinks[i], saved[i] ? saved[i]->c_str() : nullptr);
}

}  // namespace
}  // namespace veln::terminal
