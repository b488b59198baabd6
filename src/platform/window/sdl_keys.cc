#include "platform/window/sdl_keys.h"

#include "platform/sjis.h"

namespace veln::window {

namespace {

std::string Ext(int code) { return std::string{'\0', static_cast<char>(code)}; }

}  // namespace

std::string KeyValueOf(SDL_Keycode key, std::uint16_t mod) {
  bool shift = (mod & KMOD_SHIFT) != 0, ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    if (alt || (shift && ctrl)) return {};
    return Ext((ctrl ? 0x5D : shift ? 0x53 : 0x3A) + static_cast<int>(key - SDLK_F1) + 1);
  }
  if (key == SDLK_F11 || key == SDLK_F12) {
    if (alt || (shift && ctrl)) return {};
    int n = key == SDLK_F11 ? 0 : 1;
    return Ext((ctrl ? 0x89 : shift ? 0x87 : 0x85) + n);
  }
  switch (key) {
    case SDLK_UP:
      return Ext(0x48);
    case SDLK_DOWN:
      return Ext(0x50);
    case SDLK_LEFT:
      return Ext(0x4B);
    case SDLK_RIGHT:
      return Ext(0x4D);
    case SDLK_HOME:
      return Ext(shift ? 0x77 : 0x47);
    case SDLK_END:
      return Ext(0x4F);  // HELP
    case SDLK_INSERT:
      return Ext(0x52);
    case SDLK_DELETE:
      return Ext(0x53);
    case SDLK_PAGEUP:
      return Ext(0x51);  // ROLL UP
    case SDLK_PAGEDOWN:
      return Ext(0x49);  // ROLL DOWN
    case SDLK_BACKSPACE:
      return "\x08";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_TAB:
      return shift ? std::string() : "\t";
    case SDLK_ESCAPE:
      return "\x1B";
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
    keys.push_back(bytes ? *bytes : std::string());
  }
  return keys;
}

}  // namespace veln::window
