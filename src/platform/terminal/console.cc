#include "platform/terminal/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/sjis.h"
#include "platform/config_home.h"
#include "platform/terminal/terminfo.h"

namespace veln::terminal {

namespace {

// What the signal handlers need: one narrow global each.
volatile sig_atomic_t g_closed = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_raw = 0;  // the terminal is ours and must be given back
int g_wake_write = -1;
int g_wake_read = -1;
int g_out = 1;
int g_in = 0;
termios g_saved{};
char g_leave[256];
std::size_t g_leave_size = 0;

void Wake() {
  if (g_wake_write >= 0) {
    char b = 0;
    ssize_t n = write(g_wake_write, &b, 1);
    (void)n;
  }
}

void GiveBackTerminal() {
  if (!g_raw) return;
  ssize_t n = write(g_out, g_leave, g_leave_size);
  (void)n;
  tcsetattr(g_in, TCSADRAIN, &g_saved);
  g_raw = 0;
}

void OnClose(int) {
  g_closed = 1;
  Wake();
}
void OnResize(int) {
  g_resized = 1;
  Wake();
}
void OnContinue(int) {
  g_continued = 1;
  Wake();
}
void OnStop(int) {
  int saved_errno = errno;
  GiveBackTerminal();
  kill(getpid(), SIGSTOP);
  errno = saved_errno;
}
void OnFatal(int sig) {
  GiveBackTerminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: poll and waitpid return to look at the flags
  sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) SetHandler(sig, OnClose);
  SetHandler(SIGWINCH, OnResize);
  SetHandler(SIGCONT, OnContinue);
  SetHandler(SIGTSTP, OnStop);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) SetHandler(sig, OnFatal);
  signal(SIGPIPE, SIG_IGN);
}

KeyDecoder::Millis Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string Or(std::string s, const char* fallback) {
  return s.empty() ? std::string(fallback) : s;
}

constexpr int kProbeTimeoutMs = 150;

}  // namespace

namespace {

Charset CharsetNamed(std::string name) {
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_')
      plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (plain == "EUCJP" || plain == "EUCJPMS" || plain == "UJIS") return Charset::kEucJp;
  if (plain == "SHIFTJIS" || plain == "SJIS" || plain == "CP932" || plain == "WINDOWS31J" ||
      plain == "MSKANJI")
    return Charset::kShiftJis;
  return Charset::kUtf8;
}

}  // namespace

Charset LocaleCharset() {
  // The locale's name usually says its charset ("ja_JP.eucJP"); only a name
  // without one ("ja_JP") needs the locale itself loaded.
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (!name) return Charset::kUtf8;
  std::string n = name;
  std::size_t dot = n.find('.');
  if (dot != std::string::npos) return CharsetNamed(n.substr(dot + 1, n.find('@', dot) - dot - 1));
  if (n == "C" || n == "POSIX") return Charset::kUtf8;
  if (!std::setlocale(LC_CTYPE, "")) return Charset::kUtf8;
  return CharsetNamed(nl_langinfo(CODESET));
}

std::optional<int> AmbiguousWidthFromEnvironment() {
  const char* v = std::getenv("VELN_AMBIGUOUS_WIDTH");
  if (!v) return std::nullopt;
  if (std::strcmp(v, "1") == 0) return 1;
  if (std::strcmp(v, "2") == 0) return 2;
  return std::nullopt;
}

std::optional<int> WidthFromReport(int column) {
  if (column == 2) return 1;
  if (column == 3) return 2;
  return std::nullopt;
}

std::optional<bool> RepeatFromEnvironment() {
  const char* v = std::getenv("VELN_REPEAT");
  if (!v) return std::nullopt;
  if (std::strcmp(v, "1") == 0) return true;
  if (std::strcmp(v, "0") == 0) return false;
  return std::nullopt;
}

namespace {
constexpr int kRepeatProbeRow = 3;
constexpr int kRepeatProbeCount = 8;
}  // namespace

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

Console::Console(int in_fd, int out_fd)
    : in_(in_fd), out_(out_fd), charset_(LocaleCharset()), decoder_(charset_) {}

Console::~Console() {
  Restore();
  if (key_log_ >= 0) close(key_log_);
}

void Console::LoadKeys() {
  // Terminfo's key strings for this terminal; the xterm forms are known anyway.
  auto ext = [](int code) { return std::string{'\0', static_cast<char>(code)}; };
  struct Cap {
    const char* name;
    std::string value;
  };
  std::vector<Cap> caps = {
      {"kcuu1", ext(0x48)}, {"kcud1", ext(0x50)}, {"kcub1", ext(0x4B)}, {"kcuf1", ext(0x4D)},
      {"khome", ext(0x47)}, {"kHOM", ext(0x77)},  {"kend", ext(0x4F)},  {"kich1", ext(0x52)},
      {"kdch1", ext(0x53)}, {"kpp", ext(0x51)},   {"knp", ext(0x49)},   {"kent", "\r"},
      {"kbs", "\x08"},
  };
  for (int n = 1; n <= 10; ++n) {
    caps.push_back({nullptr, ext(0x3A + n)});
    caps.push_back({nullptr, ext(0x53 + n)});
    caps.push_back({nullptr, ext(0x5D + n)});
  }
  std::vector<std::string> names;
  for (int n = 1; n <= 10; ++n) {
    names.push_back("kf" + std::to_string(n));
    names.push_back("kf" + std::to_string(n + 12));  // Shift, as xterm numbers them
    names.push_back("kf" + std::to_string(n + 24));  // Ctrl
  }
  std::size_t k = 0;
  for (auto& cap : caps) {
    if (!cap.name) cap.name = names[k++].c_str();
    std::string s = TerminfoString(cap.name);
    if (!s.empty()) decoder_.AddSequence(s, cap.value);
  }
  for (int n = 11; n <= 12; ++n) {
    std::string s = TerminfoString(("kf" + std::to_string(n)).c_str());
    if (!s.empty()) decoder_.AddSequence(s, ext(n == 11 ? 0x85 : 0x86));
  }
}

void Console::EnterRawMode() {
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(in_, TCSADRAIN, &raw);
  g_raw = 1;
}

void Console::Start() {
  if (started_) return;
  if (tcgetattr(in_, &saved_) != 0) throw std::runtime_error("standard input is not a terminal");
  bool known = LoadTerminfo(out_);
  LoadKeys();
  decoder_.SetEraseByte(saved_.c_cc[VERASE]);
  if (const char* log = std::getenv("VELN_KEY_LOG"); log && *log && key_log_ < 0)
    key_log_ = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  enter_ = Or(TerminfoString("smcup"), "\x1B[?1049h") + TerminfoString("smkx") + "\x1B[?7l" +
           Or(TerminfoString("civis"), "\x1B[?25l");
  leave_ = "\x1B[0m\x1B[?7h" + TerminfoString("rmkx") + Or(TerminfoString("cnorm"), "\x1B[?25h") +
           Or(TerminfoString("rmcup"), "\x1B[?1049l");
  g_in = in_;
  g_out = out_;
  g_saved = saved_;
  g_leave_size = std::min(leave_.size(), sizeof g_leave);
  std::memcpy(g_leave, leave_.data(), g_leave_size);
  int fds[2];
  if (g_wake_read < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_wake_read = fds[0];
    g_wake_write = fds[1];
  }
  InstallHandlers();

  EnterRawMode();
  started_ = true;
  Write(enter_);

  render_options_.charset = charset_;
  int colours = TerminfoNumber("colors");
  render_options_.colour = !known || colours >= 8;
  // REP where terminfo has it in the form every terminal with REP uses (the
  // character, then CSI count-1 b) and the terminal shows it works: entries
  // such as xterm-256color are used by terminals that lack it.
  bool ask_width = false;
  bool declared = TerminfoString("rep") == "%p1%c\x1B[%p2%{1}%-%db";
  std::optional<bool> forced = RepeatFromEnvironment();
  render_options_.repeat = forced.value_or(false);
  if (charset_ != Charset::kUtf8) {
    render_options_.ambiguous_width = 2;
  } else if (auto w = AmbiguousWidthFromEnvironment()) {
    render_options_.ambiguous_width = *w;
  } else {
    ask_width = true;
  }
  bool ask_repeat = declared && !forced;
  if (ask_width || ask_repeat) StartProbe(ask_width, ask_repeat);
  renderer_.SetOptions(render_options_);
  CheckSize();
}

void Console::StartProbe(bool width, bool repeat) {
  // The questions are written now and the answers read when the first
  // screen is drawn, so the program's start-up runs meanwhile; a terminal
  // that does not answer in time gets width 1 and no REP.
  probe_.emplace(width, repeat);
  Write(probe_->Question());
  probe_deadline_ = Now() + kProbeTimeoutMs;
}

void Console::FinishProbe() {
  StartupProbe probe = *probe_;
  probe_.reset();
  auto take = [&] {
    while (auto e = decoder_.Next()) {
      if (e->kind == KeyEvent::Kind::kCursorReport && !probe.Answered())
        probe.Take(e->row, e->column);
      else
        events_.push_back(*e);
    }
  };
  while (!probe.Answered()) {
    KeyDecoder::Millis left = probe_deadline_ - Now();
    if (left <= 0 || g_closed) break;
    pollfd p{in_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r <= 0) continue;
    char buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n <= 0) break;
    decoder_.Add(std::string_view(buf, static_cast<std::size_t>(n)), Now());
    take();
  }
  if (probe.asks_width()) render_options_.ambiguous_width = probe.width();
  if (probe.asks_repeat()) render_options_.repeat = probe.repeats();
  // Over a slow link the answers can come after the time-out. The width
  // stays as assumed (the screen is laid out by then), but a late proof of
  // REP is still taken: it changes only how blanks are sent.
  if (probe.asks_repeat() && !probe.Answered()) late_probe_ = probe;
  // The next frame repaints everything, clearing what the probe printed.
  renderer_.SetOptions(render_options_);
}

void Console::Restore() {
  if (!started_) return;
  // Answers still on their way would reach whatever reads the terminal
  // next (echoed, or typed into the shell): they are read here first.
  if (probe_) FinishProbe();
  if (!suspended_) {
    Write(leave_);
    tcsetattr(in_, TCSADRAIN, &saved_);
  }
  g_raw = 0;
  started_ = false;
  suspended_ = false;
}

void Console::Suspend() {
  if (!started_ || suspended_) return;
  if (probe_) FinishProbe();
  Write(leave_);
  tcsetattr(in_, TCSADRAIN, &saved_);
  g_raw = 0;
  suspended_ = true;
}

void Console::Resume() {
  if (!started_ || !suspended_) return;
  EnterRawMode();
  suspended_ = false;
  Write(enter_);
  renderer_.Invalidate();
  CheckSize();
}

void Console::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(out_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{out_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      g_closed = 1;  // the terminal is gone
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Console::CheckSize() {
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    columns_ = ws.ws_col;
  } else {
    rows_ = kRows;
    columns_ = kColumns;
  }
  bool small = rows_ < kRows || columns_ < kColumns;
  renderer_.Invalidate();
  too_small_ = small;
  if (small) ShowSizeNotice();
}

void Console::ShowSizeNotice() {
  std::string text =
      "veln: 80x25 needed (now " + std::to_string(columns_) + "x" + std::to_string(rows_) + ")";
  if (static_cast<int>(text.size()) > columns_) text = "80x25!";
  Write("\x1B[0m\x1B[H\x1B[2J\x1B[?25l" + text);
}

void Console::HandleSignals() {
  if (g_continued) {
    g_continued = 0;
    if (started_ && !suspended_) {
      termios raw = saved_;
      cfmakeraw(&raw);
      tcsetattr(in_, TCSADRAIN, &raw);
      g_raw = 1;
      Write(enter_);
      renderer_.Invalidate();
      g_resized = 1;
    }
  }
  if (g_resized) {
    g_resized = 0;
    CheckSize();
  }
  if (g_closed) throw ConsoleClosed{};
}

void Console::ReadInput(int timeout_ms) {
  pollfd p[2] = {{in_, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
  int r = poll(p, g_wake_read >= 0 ? 2 : 1, timeout_ms);
  if (r < 0) return;  // a signal: the caller looks at the flags
  if (g_wake_read >= 0 && (p[1].revents & POLLIN)) {
    char buf[64];
    while (read(g_wake_read, buf, sizeof buf) > 0) {
    }
  }
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Add(std::string_view(buf, static_cast<std::size_t>(n)), Now());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      g_closed = 1;  // end of input: the terminal was closed
    }
  }
  decoder_.Timeout(Now());
}

void Console::TakeLateReport(const KeyEvent& report) {
  if (!late_probe_) return;
  late_probe_->Take(report.row, report.column);
  if (!late_probe_->Answered()) return;
  if (late_probe_->repeats()) {
    render_options_.repeat = true;
    renderer_.SetRepeat(true);
  }
  late_probe_.reset();
}

std::optional<std::string> Console::NextKey() {
  while (auto e = decoder_.Next()) events_.push_back(*e);
  while (!events_.empty()) {
    KeyEvent e = std::move(events_.front());
    events_.pop_front();
    if (e.kind == KeyEvent::Kind::kCursorReport) {
      TakeLateReport(e);
      continue;
    }
    if (too_small_) continue;  // nobody can see what a key would do
    if (e.kind == KeyEvent::Kind::kUnencodable) {
      Ring();
    } else if (e.kind == KeyEvent::Kind::kKey) {
      if (key_log_ >= 0) {
        static const char* hex = "0123456789ABCDEF";
        std::string line;
        for (unsigned char b : e.value) {
          line += hex[b >> 4];
          line += hex[b & 15];
        }
        line += '\n';
        ssize_t n = write(key_log_, line.data(), line.size());
        (void)n;
      }
      return e.value;
    }
  }
  return std::nullopt;
}

void Console::Draw(const TextScreen& screen, const GraphicsPlane& graphics) {
  last_screen_ = &screen;
  last_graphics_ = &graphics;
  if (probe_) FinishProbe();
  if (!started_ || suspended_ || too_small_) return;
  std::string out = renderer_.Render(screen, graphics);
  if (!out.empty()) Write(out);
}

std::string Console::WaitKey(const TextScreen& screen, const GraphicsPlane& graphics) {
  for (;;) {
    HandleSignals();
    if (auto k = NextKey()) return *k;
    Draw(screen, graphics);
    int timeout = -1;
    if (auto d = decoder_.Deadline())
      timeout = static_cast<int>(std::max<KeyDecoder::Millis>(0, *d - Now()));
    ReadInput(timeout);
  }
}

std::optional<std::string> Console::PollKey(const TextScreen& screen,
                                            const GraphicsPlane& graphics) {
  HandleSignals();
  Draw(screen, graphics);
  ReadInput(0);
  HandleSignals();
  return NextKey();
}

void Console::Ring() {
  if (last_screen_ && last_graphics_) Draw(*last_screen_, *last_graphics_);
  if (started_ && !suspended_) Write("\a");
}

std::string Console::ToTerminalText(std::string_view text) const {
  if (charset_ == Charset::kUtf8) return sjis::ToUtf8(text);
  if (charset_ == Charset::kShiftJis) return std::string(text);
  Renderer r(RenderOptions{2, charset_, false});
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sjis::CharBytes(text, i);
    if (auto c = sjis::Decode(text.substr(i, n))) out += r.Encode(*c);
    i += n;
  }
  return out;
}

// ---- The process ------------------------------------------------------------

std::string DosPathOf(std::string_view host) {
  std::string with_backslashes(host);
  for (char& c : with_backslashes)
    if (c == '/') c = '\\';
  if (auto s = sjis::FromUtf8(with_backslashes)) return *s;
  return with_backslashes;
}

std::string CommandTailOf(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    auto s = sjis::FromUtf8(args[i]);
    out += s ? *s : args[i];
  }
  return out;
}

std::string TerminalProcess::ProgramPath() {
  // The address book looks for VELN_T.INI beside the program; the path
  // given here is in the directory that holds it (config_home.h), which is
  // the program's own unless VELN_PROGRAM_DIR names another or the program
  // is installed where its user cannot write.
  return DosPathOf(ConfigProgramPath());
}

std::string TerminalProcess::CommandTail() { return CommandTailOf(args_); }

void TerminalProcess::RunCommandInterpreter() {
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  console_.Suspend();
  // While the interpreter has the terminal, its keys are not ours.
  struct sigaction ignore {
  }, old_int{}, old_quit{}, old_tstp{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  sigaction(SIGTSTP, &ignore, &old_tstp);
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTERM, SIGHUP, SIGWINCH, SIGCONT, SIGPIPE})
      signal(sig, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    if (std::strcmp(shell, "/bin/sh") != 0) execl("/bin/sh", "sh", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A shell that died without handing the terminal back leaves us in the
  // background; take the foreground again.
  struct sigaction old_ttou {};
  sigaction(SIGTTOU, &ignore, &old_ttou);
  tcsetpgrp(0, getpgrp());
  sigaction(SIGTTOU, &old_ttou, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGTSTP, &old_tstp, nullptr);
  console_.Resume();
}

}  // namespace veln::terminal
