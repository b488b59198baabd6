// Key scripts: the keys of a run written as text, for the screenshot tool
// and the tests.
//
// Text stands for itself, one key per character (its Shift-JIS bytes); a
// name in braces is a named key, and a number after the name repeats it:
// "L{DOWN 3}{RETURN}". "{{" is the key "{". Line breaks are ignored (the
// RETURN key is {RETURN}), so a long script can be split over lines. Names
// are matched without regard to case:
//
//   F1 ... F10, S-F1 ... S-F10, C-F1 ... C-F10   function keys, with SHIFT, with CTRL
//   VF1, VF2 (S-VF1, S-VF2, C-VF1, C-VF2)          vf.1 and vf.2
//   UP DOWN LEFT RIGHT                            the arrows
//   HOME (also CLR), S-HOME                       HOME/CLR, with SHIFT
//   HELP (also END), INS, DEL                     the editing keys
//   ROLLUP (PGUP), ROLLDOWN (PGDN)                ROLL UP, ROLL DOWN
//   RETURN (ENTER), ESC, TAB, BS, SPACE           single keys
//   C-A ... C-Z                                   control characters 01 ... 1A
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::window {

struct KeyScriptError {
  std::size_t offset = 0;  // bytes into the script
  std::string message;
};

// The key values of a script, or nullopt and the error.
std::optional<std::vector<std::string>> ParseKeyScript(std::string_view utf8,
                                                       KeyScriptError* error = nullptr);

// The key value of one name (without braces or count); empty when unknown.
std::string NamedKey(std::string_view name);

}  // namespace veln::window
