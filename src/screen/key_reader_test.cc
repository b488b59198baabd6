/*
 * Drives ReadKey and WaitAnyKey with queued keys and checks the two results of a key press: the
 * text returned and the KeyName left in the state. The table test shares one program over all its
 * cases, so each read must also replace what the key before it left behind.
 */
#include "screen/key_reader.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace veln {
namespace {

using test::TestProgram;

// The bytes queued for one key, then the KeyName and the returned text expected for it. No case
// fills both name and text.
struct KeyCase {
  std::string value;
  std::string name;
  std::string text;
};

// Every named key by its extended code and by its control byte, then the
// unnamed ones and character keys.
const KeyCase kCases[] = {
    {keys::Extended(0x3B), "F1", ""},
    {keys::Extended(0x3C), "F2", ""},
    {keys::Extended(0x3D), "F3", ""},
    {keys::Extended(0x3E), "F4", ""},
    {keys::Extended(0x3F), "F5", ""},
    {keys::Extended(0x40), "F6", ""},
    {keys::Extended(0x41), "F7", ""},
    {keys::Extended(0x42), "F8", ""},
    {keys::Extended(0x43), "F9", ""},
    {keys::Extended(0x44), "F10", ""},
    {"\x1B", "ESC", ""},
    {"\r", "RETURN", ""},
    {"\x08", "BS", ""},
    {"\t", "TAB", ""},
    {keys::Extended(0x48), "\x81\xAA", ""},
    {"\x05", "\x81\xAA", ""},
    {keys::Extended(0x4B), "\x81\xA9", ""},
    {"\x13", "\x81\xA9", ""},
    {keys::Extended(0x4D), "\x81\xA8", ""},
    {"\x04", "\x81\xA8", ""},
    {keys::Extended(0x4F), "HELP", ""},
    {keys::Extended(0x50), "\x81\xAB", ""},
    {"\x18", "\x81\xAB", ""},
    {keys::Extended(0x51), "RUP", ""},
    {"\x03", "RUP", ""},
    {keys::Extended(0x49), "RDOWN", ""},
    {"\x12", "RDOWN", ""},
    {keys::Extended(0x47), "CLR", ""},
    {keys::Extended(0x52), "INS", ""},
    {keys::Extended(0x53), "DEL", ""},
    {"\x07", "DEL", ""},
    // Extended codes and control bytes without a name.
    {keys::Extended(0x54), "", ""},  // SHIFT+f1
    {keys::Extended(0x85), "", ""},  // vf1
    {keys::Extended(0x62), "", ""},  // CTRL+f5
    {keys::Extended(0x77), "", ""},  // SHIFT+HOME/CLR
    {"\x01", "", ""},                // CTRL+A
    {"\x0A", "", ""},                // LINE FEED
    {"\x1A", "", ""},                // CTRL+Z
    // Characters.
    {" ", "", " "},
    {"a", "", "a"},
    {"\x7F", "", "\x7F"},
    {"\xB1", "", "\xB1"},
    {"\x88\x9F", "", "\x88\x9F"},  // 亜, two bytes at once
};

TEST(ReadKey, EveryKeyOfTheTable) {
  TestProgram p;
  // Everything is queued before the first read, so a read that took two entries would put every
  // later comparison out of step.
  for (const auto& c : kCases) p.hm.keyboard.Push(c.value);
  for (const auto& c : kCases) {
    std::string text = ReadKey(p.state);
    // PrintToString shows control bytes and double-byte codes as escapes, so a failing case can be
    // told from the message.
    EXPECT_EQ(p.state.KeyName, c.name) << testing::PrintToString(c.value);
    EXPECT_EQ(text, c.text) << testing::PrintToString(c.value);
  }
}

TEST(ReadKey, ACharacterKeyEmptiesTheNameOfTheKeyBefore) {
  TestProgram p;
  // F7 goes first so that KeyName is known to be filled when x is read; the empty name at the end
  // is then the work of that second read.
  p.Keys({keys::kF7, "x"});
  ReadKey(p.state);
  EXPECT_EQ(p.state.KeyName, "F7");
  EXPECT_EQ(ReadKey(p.state), "x");
  EXPECT_EQ(p.state.KeyName, "");
}

TEST(WaitAnyKey, LeavesTheKeyNameAlone) {
  TestProgram p;
  // ESC has a name of its own, so if the wait stored it, KeyName would no longer be F7.
  p.Keys({keys::kF7, keys::kEsc});
  ReadKey(p.state);
  WaitAnyKey(p.state);
  EXPECT_EQ(p.state.KeyName, "F7");
  // Nothing pending means that the wait took the ESC and did not leave it for the next read.
  EXPECT_EQ(p.hm.keyboard.Pending(), 0u);
}

}  // namespace
}  // namespace veln
