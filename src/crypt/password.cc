/*
 * Turns keystrokes into a checked password in stages: a masked line is read into a Secret, its one
 * input item is cut out as a view, and that view is checked byte by byte. A line holding more than
 * one item is asked for again, while a broken rule ends the run through StopRun. The view points
 * into the typed line, so that line must stay alive until the result is copied out.
 */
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
  // Bytes from 0x80 up pass too, so a double-byte character is taken here and refused only by
  // CheckPassword.
  return b == '\t' || (b >= 0x20 && b != 0x7F);
}

}  // namespace

namespace {

// The keyboard reads a secret for as long as this lives.
class SecretKeys {
 public:
  explicit SecretKeys(Keyboard& keyboard) : keyboard_(keyboard) { keyboard_.SetSecret(true); }
  ~SecretKeys() { keyboard_.SetSecret(false); }
  SecretKeys(const SecretKeys&) = delete;
  SecretKeys& operator=(const SecretKeys&) = delete;

 private:
  Keyboard& keyboard_;
};

}  // namespace

Secret ReadMaskedLine(State& s) {
  TextScreen& scr = s.screen();
  const bool cursor_was_visible = scr.CursorVisible();
  scr.ShowCursor(true);
  // Up to the last column but one, so the echo never wraps onto the next row.
  const std::size_t room = static_cast<std::size_t>(kColumns - scr.CursorColumn());
  SecretKeys secret(s.machine.keyboard);
  Secret line;
  std::vector<std::size_t> sizes;  // each character's bytes, for BS
  for (;;) {
    std::string key = s.machine.keyboard.Wait();
    const bool typed = IsTypedCharacter(key) && sizes.size() < room;
    if (typed) {
      line.Append(key);
      sizes.push_back(key.size());
    }
    // Both tests come before the key's bytes are cleared, as neither would match afterwards.
    const bool end = key == "\r", back = key == "\x08";
    ClearBytes(key.data(), key.size());
    if (end) break;
    if (back) {
      if (sizes.empty()) continue;
      // Removes the whole character: one asterisk on the screen may stand for two bytes in the
      // line.
      line.RemoveLast(sizes.back());
      sizes.pop_back();
      int row = scr.CursorRow(), column = scr.CursorColumn() - 1;
      scr.Locate(row, column);
      scr.Write(" ");
      scr.Locate(row, column);
      continue;
    }
    if (typed) scr.Write("*");
  }
  scr.NewLine();
  scr.ShowCursor(cursor_was_visible);
  return line;
}

std::optional<std::string_view> TakeInputItem(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return line.substr(i + 1);
    // Even a blank counts as more: in "ab"c the closing quote is at 3, and 4 is not the length 5.
    if (close + 1 != line.size()) return std::nullopt;
    return line.substr(i + 1, close - i - 1);
  }
  std::size_t comma = line.find(',', i);
  if (comma != std::string_view::npos) return std::nullopt;
  std::string_view item = line.substr(i);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return item;
}

PasswordFault CheckPassword(std::string_view item) {
  // Counts bytes, so seven letters and a double-byte character make 9 and fail here.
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

Secret ReadPassword(State& s) {
  TextScreen& scr = s.screen();
  scr.Locate(5, 3);
  scr.Write(Prompt());
  Secret line = ReadMaskedLine(s);
  std::optional<std::string_view> item = TakeInputItem(line.view());
  while (!item) {
    scr.NewLine();
    scr.Write(sjis::Lit("再入力してください"));
    scr.NewLine();
    scr.Write(Prompt());
    // The old item points into the line replaced here, so it must be taken anew before its next
    // use.
    line = ReadMaskedLine(s);
    item = TakeInputItem(line.view());
  }
  switch (CheckPassword(*item)) {
    // StopRun throws, so neither failing case runs on into the next.
    case PasswordFault::kLength:
      StopRun(s, {sjis::Lit("  ﾊﾟｽﾜｰﾄﾞは 8字以内にしてください。"),
                  sjis::Lit("  何かｷｰを押してください。")});
    case PasswordFault::kCharacter:
      StopRun(s, {sjis::Lit("  ﾊﾟｽﾜｰﾄﾞは、半角英数字で指定してください。"),
                  sjis::Lit("  何かｷｰを押してください。")});
    case PasswordFault::kNone:
      break;
  }
  // RETURN has already moved the cursor down, so the entry is one row up.
  scr.Locate(scr.CursorRow() - 1, kPasswordColumn);
  scr.Write("********");
  scr.NewLine();
  return Secret(*item);
}

}  // namespace veln
