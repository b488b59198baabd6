// SDL's keys and typed text as the machine's key values, the same map as
// the terminal's: F1-F10 as f.1-f.10 (with Shift and Ctrl their extended
// codes), F11 and F12 as vf.1 and vf.2, the arrows, Home as HOME/CLR, End as
// HELP, Insert as INS, Delete as DEL, Page Up as ROLL UP, Page Down as ROLL
// DOWN, Backspace as BS, Enter, Tab, Esc, and Ctrl with a letter as its
// control byte. Printable keys give nothing here: their characters come as
// typed text, which becomes Shift-JIS one character per key.
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veln::window {

// The key value of a key press; empty when the key is none of the machine's
// (or its character comes as text).
std::string KeyValueOf(SDL_Keycode key, std::uint16_t modifiers);

// One typed character: its key value, or empty when Shift-JIS cannot hold it.
std::vector<std::string> KeysOfText(std::string_view utf8);

}  // namespace veln::window
