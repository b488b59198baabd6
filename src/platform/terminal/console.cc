#include "platform/terminal/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/key_values.h"
#include "platform/host/session.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo.h"

namespace veln::terminal {

namespace {

KeyDecoder::Millis Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int kProbeTimeoutMs = 150;
// Once the console is closed, how long all writes together wait for a
// terminal that does not read.
constexpr int kClosingWriteMs = 250;

bool SameTerminal(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}

// The terminal behind `fd` opened again with O_NONBLOCK: a description of
// our own, so the one shared with the shell that started the program keeps
// its flags. -1 when it cannot be opened.
int OpenNonBlocking(int fd) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int nb = open(self.c_str(), kFlags);
  if (nb < 0)
    if (const char* name = ttyname(fd)) nb = open(name, kFlags);
  if (nb >= 0 && !SameTerminal(nb, fd)) {
    close(nb);
    nb = -1;
  }
  return nb;
}

// Nothing but cursor position reports (ESC [ row ; column R), whole.
bool OnlyCursorReports(std::string_view bytes) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    return i > start;
  };
  while (i < bytes.size()) {
    if (bytes.substr(i, 2) != "\x1B[") return false;
    i += 2;
    if (!digits() || i >= bytes.size() || bytes[i++] != ';' || !digits() || i >= bytes.size() ||
        bytes[i++] != 'R')
      return false;
  }
  return true;
}

}  // namespace

std::string EscapeControls(std::string_view text, Charset charset, bool keep_newlines) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && !(keep_newlines && b == '\n')) || b == 0x7F) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (charset == Charset::kUtf8 && b == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      unsigned char c = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

Console::Console(int in_fd, int out_fd)
    : in_(in_fd),
      out_(out_fd),
      charset_choice_(ChooseCharset()),
      charset_(charset_choice_.charset),
      decoder_(charset_) {}

Console::~Console() {
  Restore();
  if (out_write_ >= 0) close(out_write_);
}

void Console::Start() {
  if (started_) return;
  if (tcgetattr(in_, &saved_) != 0) throw std::runtime_error("standard input is not a terminal");
  bool known = LoadTerminfo(out_);
  decoder_.SetEraseByte(saved_.c_cc[VERASE]);
  decoder_.SetEscapeTimeout(EscapeTimeoutFromEnvironment());
  if (!key_log_) {
    key_log_.emplace();
    key_log_->SetSecret(secret_);
  }
  modes_ = ReadScreenModes();
  // Said on the terminal's own screen, where it stays after the program.
  if (const std::string& note = charset_choice_.note; !note.empty()) {
    ssize_t n = write(2, note.data(), note.size());
    (void)n;
  }
  // The descriptor of our own is opened after the first output, which
  // sets O_NONBLOCK around its write instead (see Write).
  signals::Attach(in_, out_write_ >= 0 ? out_write_ : out_, saved_, modes_.leave);
  Capabilities caps = ReadCapabilities(charset_, known);
  render_options_ = caps.options;
  // The modes and the probe's questions go out with the first frame, in
  // one write: the frame is laid out for the width assumed, and drawn
  // again in the few terminals whose answer differs.
  signals::EnterRawMode();
  start_bytes_ = modes_.enter;
  if (caps.ask_width || caps.ask_repeat) start_bytes_ += StartProbe(caps.ask_width, caps.ask_repeat);
  started_ = true;
  renderer_.SetOptions(render_options_);
  CheckSize();
}

void Console::TakeTerminal() {
  signals::EnterRawMode();
  Write(modes_.enter);
}

void Console::GiveBackTerminal() {
  Write(modes_.leave);
  signals::LeaveRawMode();
}

std::string Console::StartProbe(bool width, bool repeat) {
  // The questions go out ahead of the first output (the first frame) and
  // the answers are read right after it; a terminal that does not answer
  // in time keeps width 1 and no REP.
  probe_.emplace(width, repeat);
  return probe_->Question();
}

void Console::AddKeys() {
  // Terminfo's key strings are read when the first key could come, not
  // before the first frame, which does not need them.
  if (keys_added_) return;
  AddTerminfoKeys(decoder_);
  keys_added_ = true;
}

bool Console::FinishProbe() {
  StartupProbe probe = *probe_;
  probe_.reset();
  while (!probe.Answered()) {
    KeyDecoder::Millis left = probe_deadline_ - Now();
    if (left <= 0 || session::Closed()) break;
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n <= 0) break;
    std::string_view got(buf, static_cast<std::size_t>(n));
    // Keys typed ahead of the first frame are read with the answers.
    if (!OnlyCursorReports(got)) AddKeys();
    decoder_.Add(got, Now());
    while (auto e = decoder_.Next()) {
      if (e->kind == KeyEvent::Kind::kCursorReport && !probe.Answered())
        probe.Take(e->row, e->column);
      else
        events_.push_back(*e);
    }
  }
  const int assumed_width = render_options_.ambiguous_width;
  if (probe.asks_width()) render_options_.ambiguous_width = probe.width();
  if (probe.asks_repeat()) render_options_.repeat = probe.repeats();
  // Over a slow link the answers can come after the time-out. The width
  // stays as assumed (the screen is laid out by then), but a late proof of
  // REP is still taken: it changes only how blanks are sent.
  if (probe.asks_repeat() && !probe.Answered()) late_probe_ = probe;
  renderer_.SetRepeat(render_options_.repeat);
  if (render_options_.ambiguous_width == assumed_width) return false;
  // Laid out for the other width: the next frame repaints everything.
  renderer_.SetOptions(render_options_);
  return true;
}

void Console::Restore() {
  if (!started_) return;
  // The modes and questions go out even when nothing was drawn; answers
  // still on their way would reach whatever reads the terminal next
  // (echoed, or typed into the shell): they are read here first.
  if (!start_bytes_.empty()) Write({});
  if (probe_) FinishProbe();
  if (!suspended_) GiveBackTerminal();
  started_ = false;
  suspended_ = false;
}

void Console::Suspend() {
  if (!started_ || suspended_) return;
  if (!start_bytes_.empty()) Write({});
  if (probe_) FinishProbe();
  GiveBackTerminal();
  suspended_ = true;
}

void Console::Resume() {
  if (!started_ || !suspended_) return;
  TakeTerminal();
  suspended_ = false;
  CheckSize();
}

ssize_t Console::WriteSome(std::string_view bytes) {
  if (out_write_ >= 0) return write(out_write_, bytes.data(), bytes.size());
  int flags = fcntl(out_, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(out_, F_SETFL, flags | O_NONBLOCK);
  ssize_t n = write(out_, bytes.data(), bytes.size());
  int saved_errno = errno;
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(out_, F_SETFL, flags);
  errno = saved_errno;
  return n;
}

void Console::Write(std::string_view bytes) {
  if (!start_bytes_.empty()) {
    // The first output: the modes and the probe's questions lead it.
    std::string first = std::exchange(start_bytes_, {});
    first += bytes;
    if (probe_) probe_deadline_ = Now() + kProbeTimeoutMs;
    Write(first);
    // Opening the terminal again costs more than the flags around one
    // write: it waits until the first screen is out.
    if (out_write_ < 0 && (out_write_ = OpenNonBlocking(out_)) >= 0) signals::SetOutput(out_write_);
    return;
  }
  const int fd = out_write_ >= 0 ? out_write_ : out_;
  while (!bytes.empty()) {
    ssize_t n = WriteSome(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      session::MarkClosed();  // the terminal is gone
      return;
    }
    // The terminal does not read just now. While the console is open that
    // is waited out however long it takes (a slow link, a paused
    // terminal); once it is closed the rest is dropped after the deadline.
    int timeout = -1;
    if (session::Closed()) {
      if (closing_deadline_ == 0) closing_deadline_ = Now() + kClosingWriteMs;
      KeyDecoder::Millis left = closing_deadline_ - Now();
      if (left <= 0) return;
      timeout = static_cast<int>(left);
    }
    // A signal wakes the wait; its flag stays set for the session.
    int wake = session::WakeFd();
    pollfd p[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
    poll(p, wake >= 0 ? 2 : 1, timeout);
    if (wake >= 0 && (p[1].revents & POLLIN)) session::DrainWake();
  }
}

void Console::WriteError(std::string_view bytes) {
  if (SameTerminal(2, out_)) {
    Write(bytes);
    return;
  }
  while (!bytes.empty()) {
    ssize_t n = write(2, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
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
  renderer_.Invalidate();
  too_small_ = rows_ < kRows || columns_ < kColumns;
  if (too_small_) ShowSizeNotice();
}

void Console::ShowSizeNotice() {
  std::string text =
      "veln: 80x25 needed (now " + std::to_string(columns_) + "x" + std::to_string(rows_) + ")";
  if (static_cast<int>(text.size()) > columns_) text = "80x25!";
  Write("\x1B[0m\x1B[H\x1B[2J\x1B[?25l" + text);
}

void Console::HandleSignals() {
  // Back from a stop: the terminal was given back and is taken again.
  bool continued = session::TakeContinued() && started_ && !suspended_;
  if (continued) TakeTerminal();
  if (session::TakeResized() || continued) CheckSize();
  if (session::Closed()) throw ConsoleClosed{};
}

void Console::ReadInput(int timeout_ms) {
  int wake = session::WakeFd();
  pollfd p[2] = {{in_, POLLIN, 0}, {wake, POLLIN, 0}};
  // A write may have drained the wake-up of a signal not acted on yet.
  if (session::AnyPending()) timeout_ms = 0;
  int r = poll(p, wake >= 0 ? 2 : 1, timeout_ms);
  if (r < 0) return;  // a signal: the caller looks at the flags
  if (wake >= 0 && (p[1].revents & POLLIN)) session::DrainWake();
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[4096];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
      AddKeys();
      decoder_.Add(std::string_view(buf, static_cast<std::size_t>(n)), Now());
      // Typed keys may be a password: no copy stays on the stack.
      explicit_bzero(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      session::MarkClosed();  // end of input: the terminal was closed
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
    if (e.kind == KeyEvent::Kind::kPaste) {
      if (!pastes_) {
        Ring();  // pasted text is never taken as commands
        continue;
      }
      std::string value = keys::Paste(e.value);
      LogKey(value);
      return value;
    }
    if (e.kind == KeyEvent::Kind::kUnencodable) {
      Ring();
    } else if (e.kind == KeyEvent::Kind::kKey) {
      LogKey(e.value);
      return e.value;
    }
  }
  return std::nullopt;
}

void Console::LogKey(std::string_view value) {
  if (key_log_) key_log_->Log(value);
}

void Console::Draw(const TextScreen& screen, const GraphicsPlane& graphics) {
  last_screen_ = &screen;
  last_graphics_ = &graphics;
  // Answers to questions that went out before (ahead of a size notice).
  if (probe_ && start_bytes_.empty()) FinishProbe();
  if (!started_ || suspended_ || too_small_) return;
  std::string out = renderer_.Render(screen, graphics);
  if (out.empty() && start_bytes_.empty()) return;
  Write(out);
  // The questions went out with this frame: their answers are read now,
  // before any key, and the frame drawn again where they change it.
  if (probe_ && FinishProbe()) Write(renderer_.Render(screen, graphics));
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
  return terminal::ToTerminalText(charset_, text);
}

}  // namespace veln::terminal
