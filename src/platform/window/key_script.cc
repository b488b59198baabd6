/*
 * Turns script text into a list of key values by walking it once, from left to right. At each byte
 * ParseKeyScript either skips a line break, takes "{{" as a brace, resolves a braced name through
 * NamedKey and repeats its value, or decodes one UTF-8 character and encodes it as Shift-JIS.
 * NamedKey signals an unknown name with an empty string, which the parser turns into an error. The
 * first error ends the parse and discards the keys gathered so far.
 */
#include "platform/window/key_script.h"

#include <cctype>

#include "platform/key_values.h"
#include "platform/sjis.h"

namespace veln::window {

namespace {

namespace code = keys::code;

std::string Ext(unsigned char c) { return keys::Extended(c); }

std::string Upper(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// n in "F<n>" with 1 <= n <= 10, or 0.
int FunctionNumber(std::string_view s) {
  // The length limit keeps n to two digits. "F05" passes as 5, while "F11" and "F0" fall outside
  // the range and give 0.
  if (s.size() < 2 || s.size() > 3 || s[0] != 'F') return 0;
  int n = 0;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 10 ? n : 0;
}

}  // namespace

std::string NamedKey(std::string_view name) {
  std::string n = Upper(name);
  struct Plain {
    const char* name;
    std::string value;
  };
  static const Plain kPlain[] = {
      {"UP", keys::kUp},
      {"DOWN", keys::kDown},
      {"LEFT", keys::kLeft},
      {"RIGHT", keys::kRight},
      {"HOME", keys::kHomeClr},
      {"CLR", keys::kHomeClr},
      {"S-HOME", Ext(code::kShiftHomeClr)},
      {"HELP", keys::kHelp},
      {"END", keys::kHelp},
      {"INS", keys::kIns},
      {"DEL", keys::kDel},
      {"ROLLUP", keys::kRollUp},
      {"PGUP", keys::kRollUp},
      {"ROLLDOWN", keys::kRollDown},
      {"PGDN", keys::kRollDown},
      {"RETURN", keys::kReturn},
      {"ENTER", keys::kReturn},
      {"ESC", keys::kEsc},
      {"TAB", keys::kTab},
      {"BS", keys::kBs},
      {"SPACE", " "},
      {"VF1", Ext(code::kVf1)},
      {"VF2", Ext(code::kVf2)},
      {"S-VF1", Ext(code::kShiftVf1)},
      {"S-VF2", Ext(code::kShiftVf2)},
      {"C-VF1", Ext(code::kCtrlVf1)},
      {"C-VF2", Ext(code::kCtrlVf2)},
  };
  // Whole names are tried before any prefix is stripped, so "S-HOME" and "C-VF1" are found here;
  // the code below handles only control letters and function keys.
  for (const auto& p : kPlain)
    if (n == p.name) return p.value;
  bool shift = false, ctrl = false;
  std::string_view rest = n;
  if (rest.starts_with("S-")) {
    shift = true;
    rest.remove_prefix(2);
  } else if (rest.starts_with("C-")) {
    ctrl = true;
    // Exactly one letter after the prefix makes a control character: "C-C" gives 'C' - 'A' + 1 =
    // 3. "C-F" is control byte 6, but "C-F1" has four characters and goes on to the function keys.
    if (rest.size() == 3 && rest[2] >= 'A' && rest[2] <= 'Z')
      return std::string(1, static_cast<char>(rest[2] - 'A' + 1));
    rest.remove_prefix(2);
  }
  // Only one prefix has been removed, so "S-C-F1" leaves "C-F1", which is no function number and
  // yields the empty string.
  if (int f = FunctionNumber(rest)) return keys::FunctionKey(f, shift, ctrl);
  return {};
}

std::optional<std::vector<std::string>> ParseKeyScript(std::string_view s, KeyScriptError* error) {
  std::vector<std::string> keys;
  auto fail = [&](std::size_t at, std::string message) -> std::optional<std::vector<std::string>> {
    if (error) *error = KeyScriptError{at, std::move(message)};
    return std::nullopt;
  };
  for (std::size_t i = 0; i < s.size();) {
    char b = s[i];
    if (b == '\n' || b == '\r') {
      ++i;
      continue;
    }
    if (b == '{') {
      if (i + 1 < s.size() && s[i + 1] == '{') {
        keys.emplace_back("{");
        i += 2;
        continue;
      }
      std::size_t close = s.find('}', i);
      if (close == std::string_view::npos) return fail(i, "a \"{\" without its \"}\"");
      std::string_view inside = s.substr(i + 1, close - i - 1);
      std::string_view name = inside;
      long count = 1;
      if (std::size_t blank = inside.find(' '); blank != std::string_view::npos) {
        name = inside.substr(0, blank);
        std::string_view number = inside.substr(blank + 1);
        count = 0;
        if (number.empty()) return fail(i, "no count after " + std::string(name));
        // Testing count before each multiplication bounds it at 99999, so a long row of digits
        // cannot overflow. "10000" gets through the loop and is refused by the range check after
        // it.
        for (char c : number) {
          if (c < '0' || c > '9' || count > 9999)
            return fail(i, "a bad count in {" + std::string(inside) + "}");
          count = count * 10 + (c - '0');
        }
        if (count < 1 || count > 9999)
          return fail(i, "a bad count in {" + std::string(inside) + "}");
      }
      std::string value = NamedKey(name);
      if (value.empty()) return fail(i, "no key is named {" + std::string(name) + "}");
      for (long k = 0; k < count; ++k) keys.push_back(value);
      i = close + 1;
      continue;
    }
    // NextUtf8 moves i past the character, so its first byte is remembered for the error offset.
    std::size_t start = i;
    bool complete = true;
    char32_t c = sjis::NextUtf8(s, i, &complete);
    std::optional<std::string> bytes = (c == 0xFFFD || !complete) ? std::nullopt : sjis::Encode(c);
    if (!bytes || bytes->empty()) return fail(start, "a character that Shift-JIS cannot hold");
    keys.push_back(*bytes);
  }
  return keys;
}

}  // namespace veln::window
