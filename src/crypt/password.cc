#include "crypt/password.h"

#include <vector>

#include "crypt/stop_run.h"
#include "platform/sjis.h"

namespace veln {

namespace {

const std::string& Prompt() { return sjis::Lit("ﾊﾟｽﾜｰﾄﾞを入力して下さい(半角英数8桁まで) = "); }

bool IsTypedCharacter(std::string_view key) {
  if (key.empty() || key[0] == '\0') return false;  // nothing, or an extended key
  unsigned char b = static_cast<unsigned char>(key[0]);
  return b == '\t' || (b >= 0x20 && b != 0x7F);
}

}  // namespace

std::string ReadMaskedLine(State& s) {
  TextScreen& scr = s.screen();
  const bool cursor_was_visible = scr.CursorVisible();
  scr.ShowCursor(true);
  // Up to the last column but one, so the echo never wraps onto the next row.
  const std::size_t room = static_cast<std::size_t>(kColumns - scr.CursorColumn());
  std::vector<std::string> typed;  // one entry per character, 1 or 2 bytes
  for (;;) {
    std::string key = s.machine.keyboard.Wait();
    if (key == "\r") break;
    if (key == "\x08") {
      if (typed.empty()) continue;
      typed.pop_back();
      int row = scr.CursorRow(), column = scr.CursorColumn() - 1;
      scr.Locate(row, column);
      scr.Write(" ");
      scr.Locate(row, column);
      continue;
    }
    if (!IsTypedCharacter(key) || typed.size() >= room) continue;
    typed.push_back(std::move(key));
    scr.Write("*");
  }
  scr.NewLine();
  scr.ShowCursor(cursor_was_visible);
  std::string line;
  for (const auto& c : typed) line += c;
  return line;
}

std::optional<std::string> TakeInputItem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::string(line.substr(i + 1));
    if (close + 1 != line.size()) return std::nullopt;
    return std::string(line.substr(i + 1, close - i - 1));
  }
  std::size_t comma = line.find(',', i);
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view item = line.substr(i);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return std::string(item);
}

PasswordFault CheckPassword(std::string_view item) {
  if (item.empty() || item.size() > kPasswordMaxBytes) return PasswordFault::kLength;
  for (char c : item) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    bool digit = b >= '0' && b <= '9';
    bool letter = b >= 'A' && b <= 'Z';
    if (!digit && !letter) return PasswordFault::kCharacter;
  }
  return PasswordFault::kNone;
}

std::string ReadPassword(State& s) {
  TextScreen& scr = s.screen();
  scr.Locate(5, 3);
  scr.Write(Prompt());
  std::optional<std::string> item;
  while (!(item = TakeInputItem(ReadMaskedLine(s)))) {
    scr.NewLine();
    scr.Write(sjis::Lit("再入力してください"));
    scr.NewLine();
    scr.Write(Prompt());
  }
  switch (CheckPassword(*item)) {
    case PasswordFault::kLength:
      StopRun(s, {sjis::Lit("  ﾊﾟｽﾜｰﾄﾞは 8字以内にしてください。"),
                  sjis::Lit("  何かｷｰを押してください。")});
    case PasswordFault::kCharacter:
      StopRun(s, {sjis::Lit("  ﾊﾟｽﾜｰﾄﾞは、半角英数字で指定してください。"),
                  sjis::Lit("  何かｷｰを押してください。")});
    case PasswordFault::kNone:
      break;
  }
  scr.Locate(scr.CursorRow() - 1, kPasswordColumn);
  scr.Write("********");
  scr.NewLine();
  return *item;
}

}  // namespace veln
