/*
 * Checks the two ways a key reaches the program: key presses through KeyValueOf and typed
 * characters through KeysOfText. The cases pin both what maps and what must come back empty, since
 * a printable key answered by both would arrive twice.
 */
#include "platform/window/sdl_keys.h"

#include <gtest/gtest.h>

namespace veln::window {
namespace {

// Built from a list of characters because the first byte is NUL: a plain string literal would end
// there and give an empty string.
std::string Ext(int code) { return std::string{'\0', static_cast<char>(code)}; }

TEST(SdlKeysTest, KeysAsTheMachinesValues) {
  struct Case {
    SDL_Keycode key;
    std::uint16_t mod;
    std::string value;
  };
  const Case cases[] = {
      {SDLK_F1, 0, Ext(0x3B)},
      {SDLK_F10, 0, Ext(0x44)},
      {SDLK_F1, KMOD_LSHIFT, Ext(0x54)},
      {SDLK_F10, KMOD_RCTRL, Ext(0x67)},
      {SDLK_F11, 0, Ext(0x85)},
      {SDLK_F12, KMOD_SHIFT, Ext(0x88)},
      {SDLK_F1, KMOD_LALT, ""},
      {SDLK_F1, KMOD_SHIFT | KMOD_CTRL, ""},
      {SDLK_UP, 0, Ext(0x48)},
      {SDLK_DOWN, KMOD_SHIFT, Ext(0x50)},
      {SDLK_LEFT, 0, Ext(0x4B)},
      {SDLK_RIGHT, 0, Ext(0x4D)},
      {SDLK_HOME, 0, Ext(0x47)},
      {SDLK_HOME, KMOD_SHIFT, Ext(0x77)},
      {SDLK_END, 0, Ext(0x4F)},
      {SDLK_INSERT, 0, Ext(0x52)},
      {SDLK_DELETE, 0, Ext(0x53)},
      {SDLK_PAGEUP, 0, Ext(0x51)},
      {SDLK_PAGEDOWN, 0, Ext(0x49)},
      {SDLK_BACKSPACE, 0, "\x08"},
      {SDLK_RETURN, 0, "\r"},
      {SDLK_KP_ENTER, 0, "\r"},
      {SDLK_TAB, 0, "\t"},
      {SDLK_ESCAPE, 0, "\x1B"},
      {SDLK_c, KMOD_LCTRL, "\x03"},
      {SDLK_z, KMOD_RCTRL, "\x1A"},
      // Printable keys come as text.
      {SDLK_a, 0, ""},
      {SDLK_a, KMOD_SHIFT, ""},
      {SDLK_1, 0, ""},
      {SDLK_SPACE, 0, ""},
  };
  // Codes in a row run with the key number: F1 is 0x3B, so F10 is 0x3B + 9 = 0x44.
  for (const Case& c : cases)
    EXPECT_EQ(KeyValueOf(c.key, c.mod), c.value) << "key " << c.key << " mod " << c.mod;
}

// The emoji literal is split before "b" because b is a hex digit and would join the \x80 escape.
TEST(SdlKeysTest, TypedTextOneKeyPerCharacter) {
  EXPECT_EQ(KeysOfText("aZ"), (std::vector<std::string>{"a", "Z"}));
  // One entry a character, not a byte: the kanji is one entry of two bytes, the half-width kana
  // one of a single byte.
  EXPECT_EQ(KeysOfText("山ｱ"), (std::vector<std::string>{"\x8E\x52", "\xB1"}));
  // Shift-JIS cannot hold an emoji: an empty key, which the window rings for.
  EXPECT_EQ(KeysOfText("a\xF0\x9F\x98\x80"
                       "b"),
            (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
}  // namespace veln::window
