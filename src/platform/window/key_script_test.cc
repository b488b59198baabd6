/*
 * Checks the parser through two tables: scripts with the exact keys they must give, and faulty
 * scripts with the byte offset and a fragment of the message they must report. The expected values
 * are written out as bytes, independently of the key constants, so a changed constant shows up
 * here.
 */
#include "platform/window/key_script.h"

#include <gtest/gtest.h>

namespace veln::window {
namespace {

// Built from a list of two chars because the first is NUL, which would end a C string literal at
// length zero.
std::string Ext(int code) { return std::string{'\0', static_cast<char>(code)}; }

TEST(KeyScriptTest, TextNamesAndCounts) {
  struct Case {
    const char* script;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"", {}},
      {"Lq", {"L", "q"}},
      {"{F1}{f10}{S-F1}{C-F10}", {Ext(0x3B), Ext(0x44), Ext(0x54), Ext(0x67)}},
      {"{DOWN 3}", {Ext(0x50), Ext(0x50), Ext(0x50)}},
      {"{return}{ENTER}{ESC}{TAB}{BS}{SPACE}", {"\r", "\r", "\x1B", "\t", "\x08", " "}},
      {"{HOME}{CLR}{S-HOME}{HELP}{END}", {Ext(0x47), Ext(0x47), Ext(0x77), Ext(0x4F), Ext(0x4F)}},
      {"{ROLLUP}{PGDN}{INS}{DEL}", {Ext(0x51), Ext(0x49), Ext(0x52), Ext(0x53)}},
      {"{VF1}{C-VF2}", {Ext(0x85), Ext(0x8A)}},
      {"{C-A}{c-z}", {"\x01", "\x1A"}},
      {"{{x}", {"{", "x", "}"}},
      {"a\nb\r\n", {"a", "b"}},
      {"山ｱ", {"\x8E\x52", "\xB1"}},
  };
  for (const Case& c : cases) {
    KeyScriptError e;
    auto keys = ParseKeyScript(c.script, &e);
    // Must stop the test on failure, since the next line dereferences the result.
    ASSERT_TRUE(keys) << c.script << ": " << e.message;
    EXPECT_EQ(*keys, c.keys) << c.script;
  }
}

TEST(KeyScriptTest, ErrorsSayWhere) {
  struct Case {
    const char* script;
    std::size_t offset;
    const char* says;
  };
  // Offsets point at the opening brace or the first byte of the character, not at the faulty part
  // inside: "x{DOWN 0}" reports 1.
  const Case cases[] = {
      {"ab{F11}", 2, "{F11}"},
      {"{DOWN", 0, "without"},
      {"x{DOWN 0}", 1, "count"},
      {"{DOWN x}", 0, "count"},
      {"{DOWN 10000}", 0, "count"},
      {"{}", 0, "{}"},
      {"ok\xF0\x9F\x98\x80", 2, "Shift-JIS"},
      {"\xE3\x81", 0, "Shift-JIS"},
  };
  for (const Case& c : cases) {
    KeyScriptError e;
    EXPECT_FALSE(ParseKeyScript(c.script, &e)) << c.script;
    EXPECT_EQ(e.offset, c.offset) << c.script;
    EXPECT_NE(e.message.find(c.says), std::string::npos) << c.script << ": " << e.message;
  }
}

}  // namespace
}  // namespace veln::window
