#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <vector>

#include "platform/key_values.h"
#include "platform/sjis.h"

namespace veln::terminal {

namespace {

constexpr char kEsc = '\x1B';

std::vector<int> Params(std::string_view p) {
  std::vector<int> out;
  int cur = 0;
  bool any = false;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      cur = cur * 10 + (c - '0');
      if (cur > 9999) cur = 9999;
      any = true;
    } else if (c == ';') {
      out.push_back(any ? cur : 1);
      cur = 0;
      any = false;
    }
  }
  out.push_back(any ? cur : 1);
  return out;
}

// Shift, Ctrl, Alt: from xterm's modifier parameter (1 + bit field).
struct Mods {
  bool shift = false, ctrl = false, alt = false;
};

Mods ModsOf(int param) {
  int m = param > 1 ? param - 1 : 0;
  return Mods{(m & 1) != 0, (m & 4) != 0, (m & 2) != 0};
}

// What a sequence stands for: a function key by its number, an extended
// code (another with SHIFT), or a text.
struct KeyOf {
  enum class Kind : std::uint8_t { kFunction, kExtended, kText };
  Kind kind;
  unsigned char value;        // the function key's number, the code, or the text's byte
  unsigned char shifted = 0;  // kExtended: the code with SHIFT; 0 the same
};

constexpr KeyOf F(int n) { return {KeyOf::Kind::kFunction, static_cast<unsigned char>(n)}; }
constexpr KeyOf Ext(unsigned char code, unsigned char shifted = 0) {
  return {KeyOf::Kind::kExtended, code, shifted};
}
constexpr KeyOf Text(char c) { return {KeyOf::Kind::kText, static_cast<unsigned char>(c)}; }

namespace k = keys::code;
// Keys by their names in xterm's terms, as the machine has them: End is
// HELP, Page Up and Down are ROLL UP and ROLL DOWN, F11 and F12 are vf1
// and vf2, Home is HOME/CLR.
constexpr KeyOf kUp = Ext(k::kUp), kDown = Ext(k::kDown), kLeft = Ext(k::kLeft),
                kRight = Ext(k::kRight), kHome = Ext(k::kHomeClr, k::kShiftHomeClr),
                kEnd = Ext(k::kHelp), kIns = Ext(k::kIns), kDel = Ext(k::kDel),
                kPgUp = Ext(k::kRollUp), kPgDn = Ext(k::kRollDown), kEnter = Text('\r');

template <typename From>
struct Row {
  From from;
  KeyOf key;
};

// CSI or SS3 and a final byte.
constexpr Row<char> kFinalKeys[] = {
    {'A', kUp},   {'B', kDown}, {'C', kRight}, {'D', kLeft}, {'H', kHome}, {'F', kEnd},
    {'P', F(1)},  {'Q', F(2)},  {'R', F(3)},   {'S', F(4)},  {'M', kEnter},
};
// SS3 alone: the keypad's application forms.
constexpr Row<char> kKeypadKeys[] = {
    {'p', Text('0')}, {'q', Text('1')}, {'r', Text('2')}, {'s', Text('3')}, {'t', Text('4')},
    {'u', Text('5')}, {'v', Text('6')}, {'w', Text('7')}, {'x', Text('8')}, {'y', Text('9')},
    {'j', Text('*')}, {'k', Text('+')}, {'l', Text(',')}, {'m', Text('-')}, {'n', Text('.')},
    {'o', Text('/')}, {'X', Text('=')},
};
// CSI number ~ (the VT220's and rxvt's forms).
constexpr Row<int> kTildeKeys[] = {
    {1, kHome},  {7, kHome},  {2, kIns},   {3, kDel},   {4, kEnd},   {8, kEnd},   {5, kPgUp},
    {6, kPgDn},  {11, F(1)},  {12, F(2)},  {13, F(3)},  {14, F(4)},  {15, F(5)},  {17, F(6)},
    {18, F(7)},  {19, F(8)},  {20, F(9)},  {21, F(10)}, {23, F(11)}, {24, F(12)},
};

template <typename From, std::size_t N>
const KeyOf* Find(const Row<From> (&table)[N], From from) {
  for (const auto& row : table)
    if (row.from == from) return &row.key;
  return nullptr;
}

std::string ValueOf(const KeyOf* key, Mods mods) {
  if (!key) return {};
  switch (key->kind) {
    case KeyOf::Kind::kText:
      return std::string(1, static_cast<char>(key->value));
    case KeyOf::Kind::kExtended:
      return keys::Extended(mods.shift && key->shifted ? key->shifted : key->value);
    case KeyOf::Kind::kFunction:
      break;
  }
  if (mods.alt || (mods.shift && mods.ctrl)) return {};
  int n = key->value;
  if (n <= 10) return keys::FunctionKey(n, mods.shift, mods.ctrl);
  bool vf1 = n == 11;
  if (mods.ctrl) return keys::Extended(vf1 ? k::kCtrlVf1 : k::kCtrlVf2);
  if (mods.shift) return keys::Extended(vf1 ? k::kShiftVf1 : k::kShiftVf2);
  return keys::Extended(vf1 ? k::kVf1 : k::kVf2);
}

bool IsPrivate(std::string_view params) {
  return !params.empty() &&
         (params[0] == '<' || params[0] == '>' || params[0] == '?' || params[0] == '=');
}

}  // namespace

std::string XtermKeyValue(char introducer, std::string_view params, char f) {
  std::vector<int> p = Params(params);
  if (introducer == 'O') {
    // SS3: a digit before the final is a modifier.
    Mods mods = params.empty() ? Mods{} : ModsOf(p[0]);
    const KeyOf* key = Find(kKeypadKeys, f);
    return ValueOf(key ? key : Find(kFinalKeys, f), mods);
  }
  Mods mods = ModsOf(p.size() > 1 ? p[1] : 1);
  if (f == '~') return ValueOf(Find(kTildeKeys, p[0]), mods);
  return ValueOf(Find(kFinalKeys, f), mods);
}

void KeyDecoder::AddSequence(std::string sequence, std::string value) {
  if (sequence.size() < 2 || sequence[0] != kEsc) return;  // single bytes are ours to read
  sequences_[std::move(sequence)] = std::move(value);
}

void KeyDecoder::Add(std::string_view bytes, Millis now) {
  bool was_waiting = !pending_.empty();
  pending_.append(bytes);
  std::size_t before = pending_.size();
  Process(false);
  // A paste's pause is counted from its last bytes.
  if (in_paste_) paste_since_ = now;
  // The time-out runs from the arrival of what is still waiting.
  if (!pending_.empty() && (!was_waiting || pending_.size() != before)) pending_since_ = now;
}

void KeyDecoder::Timeout(Millis now) {
  if (in_paste_) {
    if (now - paste_since_ >= kPasteTimeout) Process(true);
    return;
  }
  if (!pending_.empty() && now - pending_since_ >= esc_timeout_) Process(true);
}

std::optional<KeyDecoder::Millis> KeyDecoder::Deadline() const {
  if (in_paste_) return paste_since_ + kPasteTimeout;
  if (pending_.empty()) return std::nullopt;
  return pending_since_ + esc_timeout_;
}

std::optional<KeyEvent> KeyDecoder::Next() {
  if (events_.empty()) return std::nullopt;
  KeyEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void KeyDecoder::Process(bool give_up) {
  while (!pending_.empty() || (in_paste_ && give_up)) {
    Step step = in_paste_             ? DecodePaste(give_up)
                : pending_[0] == kEsc ? DecodeEscape(give_up)
                                      : DecodeText(give_up);
    if (step == Step::kNeedMore) return;
    give_up = false;  // only what was waiting is given up on
  }
}

KeyDecoder::Step KeyDecoder::Take(std::size_t length, std::string_view value) {
  if (!value.empty()) Key(std::string(value));
  pending_.erase(0, length);
  return Step::kDone;
}

KeyDecoder::Known KeyDecoder::MatchKnown() const {
  Known known;
  for (auto it = sequences_.lower_bound(std::string_view(pending_).substr(0, 1));
       it != sequences_.end() && it->first[0] == kEsc; ++it) {
    const std::string& seq = it->first;
    if (pending_.compare(0, seq.size(), seq) == 0) {
      if (seq.size() > known.length) {
        known.length = seq.size();
        known.value = &it->second;
      }
    } else if (seq.size() > pending_.size() && seq.compare(0, pending_.size(), pending_) == 0) {
      known.longer = true;
    }
  }
  return known;
}

KeyDecoder::Step KeyDecoder::DecodeEscape(bool give_up) {
  // Terminfo's own strings first, the longest that matches.
  Known known = MatchKnown();
  if (known.value && !known.longer) return Take(known.length, *known.value);
  auto wait = [&] { return give_up ? LoneEsc() : Step::kNeedMore; };
  if (pending_.size() < 2) return wait();
  char intro = pending_[1];
  if (intro != '[' && intro != 'O') {
    if (known.longer && !give_up) return Step::kNeedMore;
    return LoneEsc();  // ESC then a key of its own (ESC ESC, or ESC and a letter)
  }
  // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
  if (intro == '[' && pending_.size() >= 3 && pending_[2] == '[') {
    if (pending_.size() < 4) return wait();
    char f = pending_[3];
    return Take(4, f >= 'A' && f <= 'E' ? keys::FunctionKey(1 + (f - 'A')) : std::string());
  }
  // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
  std::size_t i = 2;
  for (; i < pending_.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(pending_[i]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) return LoneEsc();  // not a sequence after all
  }
  if (i >= pending_.size()) return wait();
  // A known string that merely looked like the start of a longer one.
  if (known.value) return Take(known.length, *known.value);
  Sequence(intro, std::string_view(pending_).substr(2, i - 2), pending_[i]);
  pending_.erase(0, i + 1);
  return Step::kDone;
}

KeyDecoder::Step KeyDecoder::DecodePaste(bool give_up) {
  constexpr std::string_view kEnd = "\x1B[201~";
  std::size_t end = pending_.find(kEnd);
  if (end != std::string::npos) {
    TakePasted(std::string_view(pending_).substr(0, end));
    pending_.erase(0, end + kEnd.size());
    EndPaste();
    return Step::kDone;
  }
  // All but what may be the start of the end marker is text.
  std::size_t keep = std::min(pending_.size(), kEnd.size() - 1);
  while (keep > 0 && pending_.compare(pending_.size() - keep, keep, kEnd, 0, keep) != 0) --keep;
  if (give_up) keep = 0;
  TakePasted(std::string_view(pending_).substr(0, pending_.size() - keep));
  pending_.erase(0, pending_.size() - keep);
  if (!give_up) return Step::kNeedMore;
  EndPaste();
  return Step::kDone;
}

void KeyDecoder::TakePasted(std::string_view bytes) {
  std::size_t room = kPasteLimit - std::min(kPasteLimit, pasted_.size());
  if (bytes.size() > room) paste_cut_ = true;
  pasted_.append(bytes.substr(0, room));
}

void KeyDecoder::EndPaste() {
  std::string text;
  std::string_view rest = pasted_;
  while (!rest.empty()) {
    unsigned char b = static_cast<unsigned char>(rest[0]);
    if (b < 0x80) {
      // Line ends, ESC and the other control bytes are no text.
      if (b >= 0x20 && b != 0x7F) text += static_cast<char>(b);
      rest.remove_prefix(1);
      continue;
    }
    TypedChar c = ReadTypedChar(charset_, rest, true);
    if (c.kind == TypedChar::Kind::kKey) text += c.sjis;
    if (c.kind == TypedChar::Kind::kUnencodable) text += '\x7F';
    rest.remove_prefix(std::max<std::size_t>(c.used, 1));
  }
  if (paste_cut_) text += '\x7F';
  events_.push_back(KeyEvent{KeyEvent::Kind::kPaste, std::move(text)});
  in_paste_ = false;
  pasted_.clear();
  paste_cut_ = false;
}

void KeyDecoder::Sequence(char intro, std::string_view params, char f) {
  if (intro == '[' && f == '~' && params == "200") {
    in_paste_ = true;  // the paste's text follows, up to CSI 201 ~
    return;
  }
  if (intro == '[' && f == 'R') {
    std::vector<int> p = Params(params);
    if (p.size() == 2 && p[0] == 1 && !params.empty() && params[0] != '?') {
      // xterm's F3 with a modifier; a report of row 1 is never asked for.
      if (std::string v = XtermKeyValue('[', params, 'R'); !v.empty()) Key(v);
    } else if (p.size() == 2) {
      events_.push_back(KeyEvent{KeyEvent::Kind::kCursorReport, {}, p[0], p[1]});
    }
    return;
  }
  if (IsPrivate(params)) return;  // private replies and mouse reports: not keys
  if (std::string v = XtermKeyValue(intro, params, f); !v.empty()) Key(v);
}

KeyDecoder::Step KeyDecoder::DecodeText(bool give_up) {
  unsigned char b = static_cast<unsigned char>(pending_[0]);
  if (b == erase_ || b == 0x7F) return Take(1, keys::kBs);
  // Control bytes pass as they are (but NUL, which is no key); so does ASCII.
  if (b < 0x80) return Take(1, b == 0 ? std::string() : std::string(1, static_cast<char>(b)));
  TypedChar c = ReadTypedChar(charset_, pending_, give_up);
  if (c.used == 0) return Step::kNeedMore;
  if (c.kind == TypedChar::Kind::kKey) Key(std::move(c.sjis));
  if (c.kind == TypedChar::Kind::kUnencodable) Unencodable();
  pending_.erase(0, c.used);
  return Step::kDone;
}

}  // namespace veln::terminal
