#include "crypt/password.h"

#include <gtest/gtest.h>

#include <vector>

#include "screen/key_reader.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

std::string TrimRight(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

const std::string kPrompt = "  ﾊﾟｽﾜｰﾄﾞを入力して下さい(半角英数8桁まで) = ";
const std::string kLengthMessage = "  ﾊﾟｽﾜｰﾄﾞは 8字以内にしてください。";
const std::string kCharacterMessage = "  ﾊﾟｽﾜｰﾄﾞは、半角英数字で指定してください。";
const std::string kAnyKey = "  何かｷｰを押してください。";

TEST(TakeInputItem, TakesOneItemOrRefusesTheLine) {
  struct Case {
    const char* line;
    std::optional<std::string> item;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"  \t ab12  ", "ab12"},  // blanks and tabs before, blanks after
      {"ab12\t", "ab12\t"},     // a trailing tab is not a blank
      {"\"ab12\"", "ab12"},
      {"  \"a,b\"", "a,b"},  // a comma inside quotes belongs to the item
      {"\"ab", "ab"},        // an open quote runs to the end of the line
      {"\"\"", ""},
      {"", ""},
      {"ab,cd", std::nullopt},
      {"ab,", std::nullopt},
      {",", std::nullopt},
      {"\"ab\"c", std::nullopt},
      {"\"ab\" ", std::nullopt},  // anything after the closing quote
      {"\"ab\",", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TakeInputItem(c.line), c.item);
  }
}

// ReadPassword alone on a fresh program: its rows, its result or its end.
struct Entry {
  std::optional<std::string> password;  // set when it returned
  std::optional<int> end_code;          // set when it ended the program
  bool waited_for_key = false;          // the end came after one more key
  std::vector<std::string> rows;        // rows 5 to 12, trimmed
};

Entry Enter(std::vector<std::string> keys) {
  TestProgram p;
  for (auto& k : keys) p.hm.keyboard.Push(k);
  p.hm.keyboard.Push("x");  // for a wait after a message
  Entry e;
  try {
    e.password = std::string(ReadPassword(p.state).view());
  } catch (const ProgramEnd& end) {
    e.end_code = end.code;
    e.waited_for_key = p.hm.keyboard.Pending() == 0;
  } catch (const ScriptEnded&) {
  }
  for (int r = 5; r <= 12; ++r) e.rows.push_back(TrimRight(p.Row(r)));
  return e;
}

std::vector<std::string> Typed(std::string_view utf8) { return TypeKeys(utf8); }
std::vector<std::string> Line(std::string_view utf8) {
  auto keys = TypeKeys(utf8);
  keys.push_back(keys::kReturn);
  return keys;
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ReadPassword, AcceptsAValidEntryAndMasksIt) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string password;
    std::string row5;
  };
  const std::string masked = kPrompt + "********";
  const Case cases[] = {
      {"eight letters and digits, case kept", Line("Ab3Cd9Xy"), "Ab3Cd9Xy", masked},
      {"one character still shows eight", Line("7"), "7", masked},
      {"blanks around are dropped", Line("  ab12  "), "ab12", masked},
      // The mask covers columns 46 to 53 only: a longer typed line keeps
      // its further asterisks.
      {"blanks around, nine keys", Line("   ab12  "), "ab12", masked + "*"},
      {"a tab before is dropped", Line("\tab12"), "ab12", masked},
      {"quotes are dropped", Line("\"Zz9\""), "Zz9", masked},
      {"BS takes back the last character", Join({Typed("abx"), {keys::kBs}, Line("c")}), "abc",
       masked},
      {"BS takes back a double-byte character whole", Join({Typed("あ"), {keys::kBs}, Line("q")}),
       "q", masked},
      {"BS on an empty line does nothing", Join({{keys::kBs, keys::kBs}, Line("a1")}), "a1",
       masked},
      {"function and cursor keys are not typed",
       Join({{keys::kF1, keys::kUp, keys::kEsc}, Line("k9")}), "k9", masked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entry e = Enter(c.keys);
    ASSERT_TRUE(e.password.has_value());
    EXPECT_EQ(*e.password, c.password);
    EXPECT_EQ(e.rows[0], c.row5);
    EXPECT_EQ(e.rows[1], "");
  }
}

TEST(ReadPassword, EchoesOneAsteriskPerCharacter) {
  // Seen when the entry fails, before anything masks it.
  Entry e = Enter(Line("ab-あｱ"));
  EXPECT_EQ(e.rows[0], kPrompt + "*****");
}

TEST(ReadPassword, EndsTheProgramOnABrokenRule) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::string message;
  };
  const Case cases[] = {
      {"nine characters", Line("Ab3Cd9Xy1"), kLengthMessage},
      {"RETURN alone", Line(""), kLengthMessage},
      {"blanks only", Line("    "), kLengthMessage},
      {"empty quotes", Line("\"\""), kLengthMessage},
      {"a hyphen", Line("ab-cd"), kCharacterMessage},
      {"a full-width letter", Line("ａb"), kCharacterMessage},
      {"a half-width katakana", Line("bｱ"), kCharacterMessage},
      {"a blank inside quotes", Line("\"a b\""), kCharacterMessage},
      {"a trailing tab", Line("ab\t"), kCharacterMessage},
      {"too long and a bad character: the length only", Line("abcdefgh-"), kLengthMessage},
      {"a double-byte character counts two bytes", Line("abcdefgあ"), kLengthMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Entry e = Enter(c.keys);
    EXPECT_FALSE(e.password.has_value());
    ASSERT_TRUE(e.end_code.has_value());
    EXPECT_NE(*e.end_code, 0);
    EXPECT_TRUE(e.waited_for_key);
    EXPECT_EQ(e.rows[1], c.message);
    EXPECT_EQ(e.rows[2], kAnyKey);
  }
}

TEST(ReadPassword, AsksAgainAfterACommaOrTextAfterAQuote) {
  for (const char* refused : {"ab,cd", "\"ab\"c"}) {
    SCOPED_TRACE(refused);
    Entry e = Enter(Join({Line(refused), Line("xy")}));
    ASSERT_TRUE(e.password.has_value());
    EXPECT_EQ(*e.password, "xy");
    EXPECT_EQ(e.rows[1], "");
    EXPECT_EQ(e.rows[2], "再入力してください");
    // The prompt again at column 1, so the entry begins at column 44 and the
    // mask at column 46 leaves the first two asterisks of the echo beside it.
    EXPECT_EQ(e.rows[3], "ﾊﾟｽﾜｰﾄﾞを入力して下さい(半角英数8桁まで) = **********");
  }
}

TEST(ReadPassword, TheEntryStaysOnItsRow) {
  // 40 keys, but only 34 columns are left after the prompt: the rest are
  // not taken, and the entry fails on its length.
  Entry e = Enter(Line(std::string(40, 'a')));
  EXPECT_EQ(e.rows[0], kPrompt + std::string(34, '*'));
  EXPECT_EQ(e.rows[1], kLengthMessage);
}

// The entry's keys are read as a secret, and only they; the runs protect
// their memory before the password is asked for.
TEST(ReadPassword, ItsKeysAreASecretAndTheRunsProtectTheirMemory) {
  for (const char* run : {"/E", "/D"}) {
    SCOPED_TRACE(run);
    TestProgram p;
    p.Keys({"4", "2", keys::kBs, "2", keys::kReturn, "x"});
    std::vector<bool> secret, protected_memory;
    p.hm.keyboard.before_key = [&] {
      secret.push_back(p.hm.keyboard.secret);
      protected_memory.push_back(p.hm.process.memory_protected);
    };
    p.Run(run);
    EXPECT_EQ(secret, (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(protected_memory, std::vector<bool>(6, true));
  }
  TestProgram book;  // the address book itself is not a run
  book.Keys({"q"});
  book.Run();
  EXPECT_FALSE(book.hm.process.memory_protected);
}

}  // namespace
}  // namespace veln::test
