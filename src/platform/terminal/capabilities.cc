#include "platform/terminal/capabilities.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/key_values.h"
#include "platform/terminal/terminfo.h"

namespace veln::terminal {

namespace {

constexpr int kRepeatProbeRow = 3;
constexpr int kRepeatProbeCount = 8;

std::optional<std::string_view> Variable(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

std::string Or(std::string s, const char* fallback) {
  return s.empty() ? std::string(fallback) : s;
}

}  // namespace

std::optional<int> AmbiguousWidthFromEnvironment() {
  auto v = Variable("VELN_AMBIGUOUS_WIDTH");
  if (v == "1") return 1;
  if (v == "2") return 2;
  return std::nullopt;
}

std::optional<int> WidthFromReport(int column) {
  if (column == 2) return 1;
  if (column == 3) return 2;
  return std::nullopt;
}

std::optional<bool> RepeatFromEnvironment() {
  auto v = Variable("VELN_REPEAT");
  if (v == "1") return true;
  if (v == "0") return false;
  return std::nullopt;
}

int EscapeTimeoutFromEnvironment() {
  if (auto v = Variable("VELN_ESCAPE_MS");
      v && !v->empty() && v->size() <= 4 &&
      v->find_first_not_of("0123456789") == std::string::npos) {
    int ms = std::atoi(std::string(*v).c_str());
    if (ms <= 5000) return ms;
  }
  for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"})
    if (auto v = Variable(name); v && !v->empty()) return kRemoteEscapeMs;
  return kLocalEscapeMs;
}

std::string StartupProbe::Question() const {
  std::string q;
  if (width_asked_) q += "\x1B[2;1H\xE2\x96\xBD\x1B[6n";
  if (repeat_asked_)
    q += "\x1B[" + std::to_string(kRepeatProbeRow) + ";1H \x1B[" +
         std::to_string(kRepeatProbeCount) + "b\x1B[6n";
  return q;
}

void StartupProbe::Take(int row, int column) {
  if (Answered()) return;
  int n = reports_++;
  if (width_asked_ && n == 0) {
    if (row == 2)
      if (auto w = WidthFromReport(column)) width_ = *w;
    return;
  }
  repeats_ = row == kRepeatProbeRow && column == 2 + kRepeatProbeCount;
}

Capabilities ReadCapabilities(Charset charset, bool known) {
  Capabilities caps;
  RenderOptions& o = caps.options;
  o.charset = charset;
  o.colour = !known || TerminfoNumber("colors") >= 8;
  // Erasing fills with the current background where terminfo says so, and
  // in tmux, which does although its entries (screen's) do not say it.
  auto tmux = Variable("TMUX");
  o.bce = TerminfoFlag("bce") || (tmux && !tmux->empty());
  // A scroll region where terminfo has one, with lines scrolled in it by a
  // count or one at a time.
  bool region = !TerminfoString("csr").empty();
  o.scroll_count = region && !TerminfoString("indn").empty() && !TerminfoString("rin").empty();
  o.scroll = o.scroll_count ||
             (region && !TerminfoString("ind").empty() && !TerminfoString("ri").empty());
  // REP where terminfo has it in the form every terminal with REP uses (the
  // character, then CSI count-1 b) and the terminal shows it works: entries
  // such as xterm-256color are used by terminals that lack it.
  bool declared = TerminfoString("rep") == "%p1%c\x1B[%p2%{1}%-%db";
  std::optional<bool> forced = RepeatFromEnvironment();
  o.repeat = forced.value_or(false);
  caps.ask_repeat = declared && !forced;
  if (charset != Charset::kUtf8) {
    o.ambiguous_width = 2;
  } else if (auto w = AmbiguousWidthFromEnvironment()) {
    o.ambiguous_width = *w;
  } else {
    caps.ask_width = true;
  }
  return caps;
}

ScreenModes ReadScreenModes() {
  // Bracketed paste (BE, BD) where terminfo says the terminal has it.
  return {Or(TerminfoString("smcup"), "\x1B[?1049h") + TerminfoString("smkx") + "\x1B[?7l" +
              Or(TerminfoString("civis"), "\x1B[?25l") + TerminfoString("BE"),
          TerminfoString("BD") + "\x1B[0m\x1B[?7h" + TerminfoString("rmkx") +
              Or(TerminfoString("cnorm"), "\x1B[?25h") +
              Or(TerminfoString("rmcup"), "\x1B[?1049l")};
}

void AddTerminfoKeys(KeyDecoder& decoder) {
  struct Cap {
    std::string name;
    std::string value;
  };
  std::vector<Cap> caps = {
      {"kcuu1", keys::kUp},      {"kcud1", keys::kDown},    {"kcub1", keys::kLeft},
      {"kcuf1", keys::kRight},   {"khome", keys::kHomeClr}, {"kHOM", keys::Extended(keys::code::kShiftHomeClr)},
      {"kend", keys::kHelp},     {"kich1", keys::kIns},     {"kdch1", keys::kDel},
      {"kpp", keys::kRollUp},    {"knp", keys::kRollDown},  {"kent", keys::kReturn},
      {"kbs", keys::kBs},
  };
  // The function keys, then with SHIFT and with CTRL as xterm numbers them
  // (kf13-kf22, kf25-kf34); F11 and F12 are vf1 and vf2.
  for (int n = 1; n <= 10; ++n) {
    caps.push_back({"kf" + std::to_string(n), keys::FunctionKey(n)});
    caps.push_back({"kf" + std::to_string(n + 12), keys::FunctionKey(n, true, false)});
    caps.push_back({"kf" + std::to_string(n + 24), keys::FunctionKey(n, false, true)});
  }
  caps.push_back({"kf11", keys::Extended(keys::code::kVf1)});
  caps.push_back({"kf12", keys::Extended(keys::code::kVf2)});
  for (const auto& cap : caps)
    if (std::string s = TerminfoString(cap.name.c_str()); !s.empty())
      decoder.AddSequence(s, cap.value);
}

}  // namespace veln::terminal
