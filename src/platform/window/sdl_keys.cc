/*
 * Translates SDL input into the machine's key values by two routes. KeyValueOf maps keys that
 * produce no text, plus Ctrl with a letter, and returns an empty string for the rest; KeysOfText
 * converts typed UTF-8 to Shift-JIS, one entry per character.
 */
#include "platform/window/sdl_keys.h"

#include "platform/key_values.h"
#include "platform/sjis.h"

namespace veln::window {

namespace code = keys::code;

std::string KeyValueOf(SDL_Keycode key, std::uint16_t mod) {
  bool shift = (mod & KMOD_SHIFT) != 0, ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    // FunctionKey is reached with at most one modifier set; Alt, or Shift and Ctrl together, gives
    // no key.
    if (alt || (shift && ctrl)) return {};
    return keys::FunctionKey(static_cast<int>(key - SDLK_F1) + 1, shift, ctrl);
  }
  if (key == SDLK_F11 || key == SDLK_F12) {
    if (alt || (shift && ctrl)) return {};
    bool first = key == SDLK_F11;
    if (ctrl) return keys::Extended(first ? code::kCtrlVf1 : code::kCtrlVf2);
    if (shift) return keys::Extended(first ? code::kShiftVf1 : code::kShiftVf2);
    return keys::Extended(first ? code::kVf1 : code::kVf2);
  }
  switch (key) {
    case SDLK_UP:
      return keys::kUp;
    case SDLK_DOWN:
      return keys::kDown;
    case SDLK_LEFT:
      return keys::kLeft;
    case SDLK_RIGHT:
      return keys::kRight;
    case SDLK_HOME:
      return shift ? keys::Extended(code::kShiftHomeClr) : keys::kHomeClr;
    case SDLK_END:
      return keys::kHelp;
    case SDLK_INSERT:
      return keys::kIns;
    case SDLK_DELETE:
      return keys::kDel;
    case SDLK_PAGEUP:
      return keys::kRollUp;
    case SDLK_PAGEDOWN:
      return keys::kRollDown;
    case SDLK_BACKSPACE:
      return keys::kBs;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return keys::kReturn;
    case SDLK_TAB:
      return shift ? std::string() : keys::kTab;
    case SDLK_ESCAPE:
      return keys::kEsc;
    // Letter keycodes are the lower-case ASCII codes whatever Shift says, so Ctrl+C and
    // Ctrl+Shift+C both give 3.
    default:
      break;
  }
  // Ctrl and a letter: the control byte (no text comes for it).
  if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z)
    return std::string(1, static_cast<char>(key - SDLK_a + 1));
  return {};
}

std::vector<std::string> KeysOfText(std::string_view utf8) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < utf8.size();) {
    bool complete = true;
    char32_t c = sjis::NextUtf8(utf8, i, &complete);
    std::optional<std::string> bytes = (c == 0xFFFD || !complete) ? std::nullopt : sjis::Encode(c);
    // A character that cannot be converted still adds an empty entry, so entries stay in step with
    // the characters: "a", an emoji and "b" give "a", "", "b". ParseKeyScript instead fails on
    // such a character.
    keys.push_back(bytes ? *bytes : std::string());
  }
  return keys;
}

}  // namespace veln::window
