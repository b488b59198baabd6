/*
 * Feeds byte strings to a decoder and compares the events it queues with the expected key values.
 * Time is passed in as plain numbers, so the time-outs are exercised without sleeping: Add puts
 * bytes in, Timeout makes the decoder give up on what still waits, and Drain or Keys reads the
 * events back. Reading removes the events, so a later check on the same decoder sees just what was
 * queued since. One table of sequences is run both whole and byte by byte, because the result must
 * not depend on how reads cut the stream.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/key_values.h"

namespace veln::terminal {
namespace {

std::vector<KeyEvent> Drain(KeyDecoder& d) {
  std::vector<KeyEvent> out;
  while (auto e = d.Next()) out.push_back(*e);
  return out;
}

// Flattens the events to strings so that a whole run compares as one list, with order and count
// checked too. Events that are not keys get bracketed markers; the last branch takes cursor
// reports, so a new kind of event would need a branch before it. It drains the decoder as Drain
// does.
std::vector<std::string> Keys(KeyDecoder& d) {
  std::vector<std::string> out;
  for (const auto& e : Drain(d)) {
    if (e.kind == KeyEvent::Kind::kKey)
      out.push_back(e.value);
    else if (e.kind == KeyEvent::Kind::kUnencodable)
      out.push_back("<beep>");
    else if (e.kind == KeyEvent::Kind::kPaste)
      out.push_back("<paste " + e.value + ">");
    else
      out.push_back("<cpr " + std::to_string(e.row) + ";" + std::to_string(e.column) + ">");
  }
  return out;
}

struct SequenceCase {
  const char* what;
  // Built from a plain literal, so a NUL byte in a case would cut the string short.
  std::string bytes;
  std::string value;
};

// What xterm, VTE, tmux, rxvt and the Linux console send, whatever terminfo says.
const SequenceCase kSequences[] = {
    {"F1 SS3", "\x1BOP", keys::kF1},
    {"F2 SS3", "\x1BOQ", keys::kF2},
    {"F3 SS3", "\x1BOR", keys::kF3},
    {"F4 SS3", "\x1BOS", keys::kF4},
    {"F1 rxvt", "\x1B[11~", keys::kF1},
    {"F4 rxvt", "\x1B[14~", keys::kF4},
    {"F1 linux", "\x1B[[A", keys::kF1},
    {"F5 linux", "\x1B[[E", keys::kF5},
    {"F5", "\x1B[15~", keys::kF5},
    {"F6", "\x1B[17~", keys::kF6},
    {"F7", "\x1B[18~", keys::kF7},
    {"F8", "\x1B[19~", keys::kF8},
    {"F9", "\x1B[20~", keys::kF9},
    {"F10", "\x1B[21~", keys::kF10},
    {"Shift+F1", "\x1B[1;2P", keys::Extended(0x54)},
    {"Shift+F3", "\x1B[1;2R", keys::Extended(0x56)},
    {"Shift+F5", "\x1B[15;2~", keys::Extended(0x58)},
    {"Shift+F10", "\x1B[21;2~", keys::Extended(0x5D)},
    {"Ctrl+F1", "\x1B[1;5P", keys::Extended(0x5E)},
    {"Ctrl+F10", "\x1B[21;5~", keys::Extended(0x67)},
    {"F11 as vf1", "\x1B[23~", keys::Extended(0x85)},
    {"F12 as vf2", "\x1B[24~", keys::Extended(0x86)},
    {"Up", "\x1B[A", keys::kUp},
    {"Up SS3", "\x1BOA", keys::kUp},
    {"Down", "\x1B[B", keys::kDown},
    {"Down SS3", "\x1BOB", keys::kDown},
    {"Right", "\x1B[C", keys::kRight},
    {"Left", "\x1B[D", keys::kLeft},
    {"Ctrl+Up", "\x1B[1;5A", keys::kUp},
    {"Home", "\x1B[H", keys::kHomeClr},
    {"Home SS3", "\x1BOH", keys::kHomeClr},
    {"Home tilde", "\x1B[1~", keys::kHomeClr},
    {"Home rxvt", "\x1B[7~", keys::kHomeClr},
    {"Shift+Home", "\x1B[1;2H", keys::Extended(0x77)},
    {"End as HELP", "\x1B[F", keys::kHelp},
    {"End tilde", "\x1B[4~", keys::kHelp},
    {"End SS3", "\x1BOF", keys::kHelp},
    {"End rxvt", "\x1B[8~", keys::kHelp},
    {"Insert", "\x1B[2~", keys::kIns},
    {"Delete", "\x1B[3~", keys::kDel},
    {"PageUp as ROLL UP", "\x1B[5~", keys::kRollUp},
    {"PageDown as ROLL DOWN", "\x1B[6~", keys::kRollDown},
    {"keypad Enter", "\x1BOM", keys::kReturn},
    {"keypad 5 in application mode", "\x1BOu", "5"},
    {"Backspace DEL", "\x7F", keys::kBs},
    {"Backspace ^H", "\x08", keys::kBs},
    {"Return", "\r", keys::kReturn},
    {"Tab", "\t", keys::kTab},
    {"Ctrl+C", "\x03", "\x03"},
    {"Ctrl+S", "\x13", "\x13"},
    {"Ctrl+Q", "\x11", "\x11"},
    {"Ctrl+Z", "\x1A", "\x1A"},
    {"letter", "q", "q"},
    {"space", " ", " "},
    {"hiragana", "\xE3\x81\x82", "\x82\xA0"},         // あ
    {"half-width katakana", "\xEF\xBD\xB1", "\xB1"},  // ｱ
    {"kanji", "\xE5\xB1\xB1", "\x8E\x52"},            // 山
};

TEST(KeyDecoderTest, EveryTerminalKeyGivesItsMachineValue) {
  for (const auto& c : kSequences) {
    // A fresh decoder for each case, so bytes left waiting by one cannot join the next. Timeout is
    // not called: each sequence must be recognised as complete by its last byte. "\x1B[15;2~", for
    // example, has parameters 15 and 2; 15 is F5, and 2 - 1 = 1 sets the shift bit.
    KeyDecoder d;
    d.Add(c.bytes, 0);
    EXPECT_EQ(Keys(d), std::vector<std::string>{c.value}) << c.what;
  }
}

TEST(KeyDecoderTest, SequencesSplitAcrossReadsAreJoined) {
  for (const auto& c : kSequences) {
    KeyDecoder d;
    // Each proper prefix must stay pending without giving an event, multi-byte characters
    // included. The arrival times have no effect here, since Add never gives up on waiting bytes
    // by itself.
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      d.Add(c.bytes.substr(i, 1), static_cast<int>(i));
    EXPECT_EQ(Keys(d), std::vector<std::string>{c.value}) << c.what;
  }
}

TEST(KeyDecoderTest, LoneEscWaitsForTheTimeOut) {
  KeyDecoder d;
  d.Add("\x1B", 1000);
  EXPECT_FALSE(d.HasEvent());
  ASSERT_TRUE(d.Deadline());
  EXPECT_EQ(*d.Deadline(), 1000 + KeyDecoder::kEscTimeout);
  // The limit is inclusive: 49 ms after arrival ESC still waits, at 50 ms it becomes a key. With
  // nothing pending afterwards, Deadline is empty again.
  d.Timeout(1000 + KeyDecoder::kEscTimeout - 1);
  EXPECT_FALSE(d.HasEvent());
  d.Timeout(1000 + KeyDecoder::kEscTimeout);
  EXPECT_EQ(Keys(d), std::vector<std::string>{keys::kEsc});
  EXPECT_FALSE(d.Deadline());
}

TEST(KeyDecoderTest, EscFollowedInTimeIsASequenceAndLateIsTwoKeys) {
  KeyDecoder d;
  d.Add("\x1B", 0);
  d.Add("[A", KeyDecoder::kEscTimeout - 1);
  EXPECT_EQ(Keys(d), std::vector<std::string>{keys::kUp});

  KeyDecoder late;
  late.Add("\x1B", 0);
  // It is this call that splits the sequence, not the later arrival time given to Add. Once ESC
  // has been taken as a key, "[A" no longer follows an ESC and is read as two letters.
  late.Timeout(KeyDecoder::kEscTimeout);
  late.Add("[A", KeyDecoder::kEscTimeout + 5);
  EXPECT_EQ(Keys(late), (std::vector<std::string>{keys::kEsc, "[", "A"}));
}

TEST(KeyDecoderTest, TheEscTimeOutCanBeLonger) {
  KeyDecoder d;
  d.SetEscapeTimeout(250);
  d.Add("\x1B", 1000);
  EXPECT_EQ(*d.Deadline(), 1250);
  d.Timeout(1080);
  d.Add("[C", 1080);  // 80 ms later, as over a slow link
  EXPECT_EQ(Keys(d), std::vector<std::string>{keys::kRight});
  // Nothing was pending before this ESC, so its wait is counted from 2000 and ends at 2250.
  d.Add("\x1B", 2000);
  d.Timeout(2249);
  EXPECT_FALSE(d.HasEvent());
  d.Timeout(2250);
  EXPECT_EQ(Keys(d), std::vector<std::string>{keys::kEsc});

  KeyDecoder local;  // the default: the same bytes are ESC and text
  local.Add("\x1B", 1000);
  local.Timeout(1000 + KeyDecoder::kEscTimeout);
  local.Add("[C", 1080);
  EXPECT_EQ(Keys(local), (std::vector<std::string>{keys::kEsc, "[", "C"}));
}

TEST(KeyDecoderTest, IncompleteSequenceGivenUpOnIsEscAndText) {
  KeyDecoder d;
  d.Add("\x1B[", 0);
  // Giving up applies to one step: ESC is released as a key, then "[" is decoded afresh as
  // ordinary text.
  d.Timeout(KeyDecoder::kEscTimeout);
  EXPECT_EQ(Keys(d), (std::vector<std::string>{keys::kEsc, "["}));
}

TEST(KeyDecoderTest, EscBeforeAnotherKeyIsEscAtOnce) {
  KeyDecoder d;
  d.Add("\x1Bq", 0);
  EXPECT_EQ(Keys(d), (std::vector<std::string>{keys::kEsc, "q"}));
  // The first ESC is released at once because the byte after it is neither "[" nor "O". The second
  // has nothing after it yet and could still begin a sequence.
  d.Add("\x1B\x1B", 0);
  EXPECT_EQ(Keys(d), std::vector<std::string>{keys::kEsc});  // the second waits
  d.Timeout(KeyDecoder::kEscTimeout);
  EXPECT_EQ(Keys(d), std::vector<std::string>{keys::kEsc});
}

TEST(KeyDecoderTest, CharactersShiftJisCannotHoldBeep) {
  KeyDecoder d;
  // The literal is in two pieces because "b" is a hex digit and would otherwise be read as part of
  // the \x80 escape.
  d.Add(
      "a\xF0\x9F\x98\x80"
      "b",
      0);  // an emoji between two letters
  EXPECT_EQ(Keys(d), (std::vector<std::string>{"a", "<beep>", "b"}));
  d.Add("\xE3\x81", 0);  // half a character, never finished
  EXPECT_FALSE(d.HasEvent());
  // An unfinished character is given up on after the same time-out as a lone ESC, and its two
  // bytes together give one beep.
  d.Timeout(KeyDecoder::kEscTimeout);
  EXPECT_EQ(Keys(d), std::vector<std::string>{"<beep>"});
}

TEST(KeyDecoderTest, CursorReportsAreNotKeys) {
  KeyDecoder d;
  // The report uses row 2 on purpose: with two parameters and row 1, a final R is read as F3 with
  // a modifier, as the Shift+F3 case in the table shows.
  d.Add("\x1B[2;3R\x1B[?1;2c\x1B[I", 0);  // a report, a device reply, a focus event
  EXPECT_EQ(Keys(d), std::vector<std::string>{"<cpr 2;3>"});
}

TEST(KeyDecoderTest, TerminfoStringsWinOverTheXtermForms) {
  KeyDecoder d;
  // The built-in table has no entry for 25, so this key comes from the added string alone.
  d.AddSequence("\x1B[25~", keys::Extended(0x54));  // rxvt's Shift+F1... as terminfo says
  d.AddSequence("\x1B[11~", keys::kF1);
  d.Add("\x1B[25~\x1B[11~", 0);
  EXPECT_EQ(Keys(d), (std::vector<std::string>{keys::Extended(0x54), keys::kF1}));
}

TEST(KeyDecoderTest, TheTerminalsEraseByteIsBs) {
  KeyDecoder d;
  d.SetEraseByte(0x08);
  // DEL is read as BS whatever the erase byte is, so setting it to 0x08 must not take DEL away.
  d.Add("\x08\x7F", 0);
  EXPECT_EQ(Keys(d), (std::vector<std::string>{keys::kBs, keys::kBs}));
}

TEST(KeyDecoderTest, LocaleCharsetsOtherThanUtf8) {
  KeyDecoder euc(Charset::kEucJp);
  euc.Add("\xA4\xA2\x8E\xB1\xBB\xB3", 0);  // あ, ｱ, 山 in EUC-JP
  EXPECT_EQ(Keys(euc), (std::vector<std::string>{"\x82\xA0", "\xB1", "\x8E\x52"}));
  euc.Add("\x8F\xB0\xA1", 0);  // JIS X 0212: no Shift-JIS code
  EXPECT_EQ(Keys(euc), std::vector<std::string>{"<beep>"});

  KeyDecoder sj(Charset::kShiftJis);
  sj.Add("\x82", 0);
  EXPECT_FALSE(sj.HasEvent());  // a lead byte waits for its trail byte
  // 0xA0 completes the waiting 0x82, while 0xB1 is a character of one byte and needs no wait.
  sj.Add("\xA0\xB1", 1);
  EXPECT_EQ(Keys(sj), (std::vector<std::string>{"\x82\xA0", "\xB1"}));
}

// A bracketed paste is one event, its text in Shift-JIS: line ends and
// other control characters left out, escape sequences inside it plain
// text (their ESC left out), a character Shift-JIS cannot hold as 0x7F.
// Keys around it stay keys.
TEST(KeyDecoderTest, ABracketedPasteIsOneEventOfText) {
  struct Case {
    const char* what;
    std::string bytes;
    // What Keys should return, so a paste appears here inside its marker.
    std::vector<std::string> keys;
  } const cases[] = {
      {"text", "\x1B[200~abc\x1B[201~", {"<paste abc>"}},
      {"line ends and tabs dropped", "\x1B[200~ab\r\ncd\n\te\r\x1B[201~", {"<paste abcde>"}},
      {"commands inside are text", "\x1B[200~q\x1BOP\x1B[A\x03y\x1B[201~", {"<paste qOP[Ay>"}},
      {"Japanese", "\x1B[200~\xE5\xB1\xB1\xE7\x94\xB0\x1B[201~", {"<paste \x8E\x52\x93\x63>"}},
      {"a character Shift-JIS lacks",
       "\x1B[200~a\xF0\x9F\x98\x80"
       "b\x1B[201~",
       {"<paste a\x7F"
        "b>"}},
      {"keys before and after", "x\x1B[200~ab\x1B[201~\x1B[A", {"x", "<paste ab>", keys::kUp}},
      {"an empty paste", "\x1B[200~\x1B[201~", {"<paste >"}},
      {"the end marker's start as text", "\x1B[200~a\x1B[20b\x1B[201~", {"<paste a[20b>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder whole;
    whole.Add(c.bytes, 0);
    EXPECT_EQ(Keys(whole), c.keys);
    KeyDecoder split;  // byte by byte, each in time
    // Cuts the end marker at every point. In the last case ESC [ 2 0 is held back as a possible
    // marker until "b" rules it out and it joins the text.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) split.Add(c.bytes.substr(i, 1), 0);
    EXPECT_EQ(Keys(split), c.keys);
  }
}

// A paste whose end never comes ends after a pause of its own (longer than
// the ESC time-out: a paste may pause on a slow link); one far too long for
// any field keeps its start and a 0x7F for the rest.
TEST(KeyDecoderTest, APasteThatDoesNotEndOrDoesNotStop) {
  KeyDecoder d;
  d.Add("\x1B[200~abc", 10000);
  ASSERT_TRUE(d.Deadline());
  EXPECT_EQ(*d.Deadline(), 10000 + KeyDecoder::kPasteTimeout);
  // 200 ms is well past the ESC time-out but short of the 2000 ms a paste may pause.
  d.Timeout(10000 + KeyDecoder::kEscTimeout * 4);
  EXPECT_FALSE(d.HasEvent()) << "a pause within the paste";
  // New bytes restart the pause, moving the deadline from 12000 to 12500.
  d.Add("def", 10500);
  ASSERT_TRUE(d.Deadline());
  EXPECT_EQ(*d.Deadline(), 10500 + KeyDecoder::kPasteTimeout);
  d.Timeout(10500 + KeyDecoder::kPasteTimeout - 1);
  EXPECT_FALSE(d.HasEvent());
  d.Timeout(10500 + KeyDecoder::kPasteTimeout);
  EXPECT_EQ(Keys(d), std::vector<std::string>{"<paste abcdef>"});
  EXPECT_FALSE(d.Deadline());
  // The time-out also left paste mode, so this is an ordinary key again.
  d.Add("q", 15000);
  EXPECT_EQ(Keys(d), std::vector<std::string>{"q"});

  KeyDecoder big;
  big.Add("\x1B[200~", 0);
  // Of the 10000 bytes the first 4096 are kept and 5904 dropped, yet a single 0x7F stands for them
  // all. The end marker is still found, because it is looked for in the incoming bytes and not in
  // the kept text.
  for (int i = 0; i < 10000; ++i) big.Add("x", 0);
  big.Add("\x1B[201~", 0);
  auto events = Drain(big);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, KeyEvent::Kind::kPaste);
  EXPECT_EQ(events[0].value, std::string(KeyDecoder::kPasteLimit, 'x') + "\x7F");
}

}  // namespace
}  // namespace veln::terminal
