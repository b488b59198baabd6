#include "platform/terminal/key_decoder.h"

#include <vector>

#include "platform/sjis.h"

namespace veln::terminal {

namespace {

constexpr char kEsc = '\x1B';

std::string Ext(int code) { return std::string{'\0', static_cast<char>(code)}; }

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

enum class Fn {
  kNone,
  kF,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kIns,
  kDel,
  kPgUp,
  kPgDn,
  kEnter
};

// Shift, Ctrl: from xterm's modifier parameter (1 + bit field).
struct Mods {
  bool shift = false, ctrl = false, alt = false;
};

Mods ModsOf(int param) {
  int m = param > 1 ? param - 1 : 0;
  return Mods{(m & 1) != 0, (m & 4) != 0, (m & 2) != 0};
}

std::string ValueOf(Fn fn, int n, Mods mods) {
  switch (fn) {
    case Fn::kF:
      if (mods.alt || (mods.shift && mods.ctrl)) return {};
      if (n >= 1 && n <= 10) return Ext((mods.ctrl ? 0x5D : mods.shift ? 0x53 : 0x3A) + n);
      // F11 and F12 stand for vf1 and vf2.
      if (n == 11) return Ext(mods.ctrl ? 0x89 : mods.shift ? 0x87 : 0x85);
      if (n == 12) return Ext(mods.ctrl ? 0x8A : mods.shift ? 0x88 : 0x86);
      return {};
    case Fn::kUp:
      return Ext(0x48);
    case Fn::kDown:
      return Ext(0x50);
    case Fn::kLeft:
      return Ext(0x4B);
    case Fn::kRight:
      return Ext(0x4D);
    case Fn::kHome:
      return Ext(mods.shift ? 0x77 : 0x47);
    case Fn::kEnd:
      return Ext(0x4F);  // HELP
    case Fn::kIns:
      return Ext(0x52);
    case Fn::kDel:
      return Ext(0x53);
    case Fn::kPgUp:
      return Ext(0x51);  // ROLL UP
    case Fn::kPgDn:
      return Ext(0x49);  // ROLL DOWN
    case Fn::kEnter:
      return "\r";
    case Fn::kNone:
      return {};
  }
  return {};
}

std::string TildeKey(int n, Mods mods) {
  switch (n) {
    case 1:
    case 7:
      return ValueOf(Fn::kHome, 0, mods);
    case 2:
      return ValueOf(Fn::kIns, 0, mods);
    case 3:
      return ValueOf(Fn::kDel, 0, mods);
    case 4:
    case 8:
      return ValueOf(Fn::kEnd, 0, mods);
    case 5:
      return ValueOf(Fn::kPgUp, 0, mods);
    case 6:
      return ValueOf(Fn::kPgDn, 0, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return ValueOf(Fn::kF, n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return ValueOf(Fn::kF, n - 11, mods);
    case 23:
    case 24:
      return ValueOf(Fn::kF, n - 12, mods);
    default:
      return {};
  }
}

std::string LetterKey(char f, Mods mods) {
  switch (f) {
    case 'A':
      return ValueOf(Fn::kUp, 0, mods);
    case 'B':
      return ValueOf(Fn::kDown, 0, mods);
    case 'C':
      return ValueOf(Fn::kRight, 0, mods);
    case 'D':
      return ValueOf(Fn::kLeft, 0, mods);
    case 'H':
      return ValueOf(Fn::kHome, 0, mods);
    case 'F':
      return ValueOf(Fn::kEnd, 0, mods);
    case 'P':
      return ValueOf(Fn::kF, 1, mods);
    case 'Q':
      return ValueOf(Fn::kF, 2, mods);
    case 'R':
      return ValueOf(Fn::kF, 3, mods);
    case 'S':
      return ValueOf(Fn::kF, 4, mods);
    case 'M':
      return ValueOf(Fn::kEnter, 0, mods);
    default:
      return {};
  }
}

bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// JIS X 0208 row and cell (0x21-0x7E each) to Shift-JIS.
std::string JisToSjis(unsigned char j1, unsigned char j2) {
  unsigned s1 = ((j1 + 1u) >> 1) + (j1 <= 0x5E ? 0x70u : 0xB0u);
  unsigned s2 = (j1 & 1) ? j2 + (j2 >= 0x60 ? 0x20u : 0x1Fu) : j2 + 0x7Eu;
  return std::string{static_cast<char>(s1), static_cast<char>(s2)};
}

}  // namespace

std::string XtermKeyValue(char introducer, std::string_view params, char f) {
  std::vector<int> p = Params(params);
  Mods mods = ModsOf(p.size() > 1 ? p[1] : 1);
  if (introducer == 'O') {
    // SS3: the keypad's application forms; a digit before the final is a modifier.
    if (!params.empty()) mods = ModsOf(p[0]);
    if (f >= 'p' && f <= 'y') return std::string(1, static_cast<char>('0' + (f - 'p')));
    switch (f) {
      case 'j':
        return "*";
      case 'k':
        return "+";
      case 'l':
        return ",";
      case 'm':
        return "-";
      case 'n':
        return ".";
      case 'o':
        return "/";
      case 'X':
        return "=";
      default:
        return LetterKey(f, mods);
    }
  }
  if (f == '~') return TildeKey(p[0], mods);
  return LetterKey(f, mods);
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
  // The time-out runs from the arrival of what is still waiting.
  if (!pending_.empty() && (!was_waiting || pending_.size() != before)) pending_since_ = now;
}

void KeyDecoder::Timeout(Millis now) {
  if (!pending_.empty() && now - pending_since_ >= kEscTimeout) Process(true);
}

std::optional<KeyDecoder::Millis> KeyDecoder::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pending_since_ + kEscTimeout;
}

std::optional<KeyEvent> KeyDecoder::Next() {
  if (events_.empty()) return std::nullopt;
  KeyEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void KeyDecoder::Process(bool give_up) {
  while (!pending_.empty()) {
    Step step = pending_[0] == kEsc ? DecodeEscape(give_up) : DecodeText(give_up);
    if (step == Step::kNeedMore) return;
    give_up = false;  // only what was waiting is given up on
  }
}

KeyDecoder::Step KeyDecoder::DecodeEscape(bool give_up) {
  // Terminfo's own strings first, the longest that matches.
  bool prefix_of_known = false;
  std::size_t best = 0;
  const std::string* best_value = nullptr;
  for (auto it = sequences_.lower_bound(std::string_view(pending_).substr(0, 1));
       it != sequences_.end(); ++it) {
    const std::string& seq = it->first;
    if (seq[0] != kEsc) break;
    if (pending_.compare(0, seq.size(), seq) == 0) {
      if (seq.size() > best) {
        best = seq.size();
        best_value = &it->second;
      }
    } else if (seq.size() > pending_.size() && seq.compare(0, pending_.size(), pending_) == 0) {
      prefix_of_known = true;
    }
  }
  auto lone_esc = [&] {
    Key("\x1B");
    pending_.erase(0, 1);
    return Step::kDone;
  };
  if (best_value && !prefix_of_known) {
    if (!best_value->empty()) Key(*best_value);
    pending_.erase(0, best);
    return Step::kDone;
  }
  if (pending_.size() < 2) return give_up ? lone_esc() : Step::kNeedMore;
  char intro = pending_[1];
  if (intro != '[' && intro != 'O') {
    if (prefix_of_known && !give_up) return Step::kNeedMore;
    return lone_esc();  // ESC then a key of its own (ESC ESC, or ESC and a letter)
  }
  // The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
  if (intro == '[' && pending_.size() >= 3 && pending_[2] == '[') {
    if (pending_.size() < 4) return give_up ? lone_esc() : Step::kNeedMore;
    char f = pending_[3];
    if (f >= 'A' && f <= 'E') Key(Ext(0x3B + (f - 'A')));
    pending_.erase(0, 4);
    return Step::kDone;
  }
  // CSI: parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E.
  std::size_t i = 2;
  while (i < pending_.size()) {
    unsigned char b = static_cast<unsigned char>(pending_[i]);
    if (b >= 0x20 && b <= 0x3F) {
      ++i;
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) break;
    return lone_esc();  // not a sequence after all
  }
  if (i >= pending_.size()) {
    if (give_up) return lone_esc();
    return Step::kNeedMore;
  }
  if (best_value) {  // a known string that merely looked like the start of a longer one
    if (!best_value->empty()) Key(*best_value);
    pending_.erase(0, best);
    return Step::kDone;
  }
  std::string_view params = std::string_view(pending_).substr(2, i - 2);
  char f = pending_[i];
  if (intro == '[' && f == 'R') {
    std::vector<int> p = Params(params);
    if (p.size() == 2 && p[0] == 1 && !params.empty() && params[0] != '?') {
      // xterm's F3 with a modifier; a report of row 1 is never asked for.
      std::string v = XtermKeyValue('[', params, 'R');
      if (!v.empty()) Key(v);
    } else if (p.size() == 2) {
      events_.push_back(KeyEvent{KeyEvent::Kind::kCursorReport, {}, p[0], p[1]});
    }
  } else if (!params.empty() &&
             (params[0] == '<' || params[0] == '>' || params[0] == '?' || params[0] == '=')) {
    // Private replies and mouse reports: not keys.
  } else {
    std::string v = XtermKeyValue(intro, params, f);
    if (!v.empty()) Key(v);
  }
  pending_.erase(0, i + 1);
  return Step::kDone;
}

KeyDecoder::Step KeyDecoder::DecodeText(bool give_up) {
  unsigned char b = static_cast<unsigned char>(pending_[0]);
  auto take = [&](std::size_t n) { pending_.erase(0, n); };
  if (b == erase_ || b == 0x7F) {
    Key("\x08");
    take(1);
    return Step::kDone;
  }
  if (b < 0x20) {
    if (b != 0) Key(std::string(1, static_cast<char>(b)));
    take(1);
    return Step::kDone;
  }
  if (b < 0x80) {
    Key(std::string(1, static_cast<char>(b)));
    take(1);
    return Step::kDone;
  }
  switch (charset_) {
    case Charset::kShiftJis:
      if (sjis::IsLead(b)) {
        if (pending_.size() < 2) {
          if (!give_up) return Step::kNeedMore;
          take(1);
          return Step::kDone;
        }
        if (IsTrail(static_cast<unsigned char>(pending_[1]))) {
          Key(pending_.substr(0, 2));
          take(2);
        } else {
          take(1);
        }
        return Step::kDone;
      }
      if (b >= 0xA1 && b <= 0xDF) Key(std::string(1, static_cast<char>(b)));
      take(1);
      return Step::kDone;
    case Charset::kEucJp: {
      std::size_t need = b == 0x8F ? 3 : 2;
      if (b != 0x8E && b != 0x8F && (b < 0xA1 || b > 0xFE)) {
        take(1);
        return Step::kDone;
      }
      if (pending_.size() < need) {
        if (!give_up) return Step::kNeedMore;
        take(pending_.size());
        return Step::kDone;
      }
      unsigned char b2 = static_cast<unsigned char>(pending_[1]);
      if (b == 0x8E && b2 >= 0xA1 && b2 <= 0xDF) {
        Key(std::string(1, static_cast<char>(b2)));
      } else if (b >= 0xA1 && b2 >= 0xA1 && b2 <= 0xFE) {
        Key(JisToSjis(static_cast<unsigned char>(b - 0x80), static_cast<unsigned char>(b2 - 0x80)));
      } else {
        events_.push_back(KeyEvent{KeyEvent::Kind::kUnencodable, {}});
      }
      take(need);
      return Step::kDone;
    }
    case Charset::kUtf8: {
      std::size_t pos = 0;
      bool complete = true;
      char32_t c = sjis::NextUtf8(pending_, pos, &complete);
      if (!complete) {
        if (!give_up) return Step::kNeedMore;
        take(pending_.size());
        events_.push_back(KeyEvent{KeyEvent::Kind::kUnencodable, {}});
        return Step::kDone;
      }
      take(pos);
      std::optional<std::string> bytes = c == 0xFFFD ? std::nullopt : sjis::Encode(c);
      if (bytes && !bytes->empty()) {
        Key(*bytes);
      } else {
        events_.push_back(KeyEvent{KeyEvent::Kind::kUnencodable, {}});
      }
      return Step::kDone;
    }
  }
  take(1);
  return Step::kDone;
}

}  // namespace veln::terminal
