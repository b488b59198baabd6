#include "platform/window/window_console.h"

#include <SDL2/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/fcitx_input.h"
#include "platform/host/host_process.h"
#include "platform/host/session.h"
#include "platform/sjis.h"
#include "platform/window/sdl_keys.h"

namespace veln::window {

namespace {

constexpr std::uint32_t kFlashMs = 80;

// The video drivers that show a window, in the order they are tried:
// SDL_VIDEODRIVER where it names one of them, else those whose display is
// named in the environment. Never the offscreen or dummy drivers, which
// would run the program where nobody sees it.
std::vector<const char*> WindowDrivers() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  std::vector<const char*> out;
  if (const char* asked = std::getenv("SDL_VIDEODRIVER"); asked && *asked) {
    for (const char* d : {"wayland", "x11"})
      if (std::strcmp(asked, d) == 0) out.push_back(d);
    if (!out.empty()) return out;
  }
  if (set("WAYLAND_DISPLAY")) out.push_back("wayland");
  if (set("DISPLAY")) out.push_back("x11");
  return out;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // An empty PATH entry stands for the current directory.
    if (access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<int> ScaleFromEnvironment() {
  const char* v = std::getenv("VELN_SCALE");
  // Exactly one digit. An empty value fails on v[0], before v[1] is read; "12" fails on v[1].
  if (!v || v[0] < '1' || v[0] > '8' || v[1] != '\0') return std::nullopt;
  return v[0] - '0';
}

WindowConsole::WindowConsole(Unifont& font) : font_(font), renderer_(font) {}

WindowConsole::~WindowConsole() { Close(); }

std::optional<std::string> WindowConsole::Open(const char* title) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // whole dots, never smoothed
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  // The signals are the session's (Begin, below): SDL's own handlers for
  // SIGINT and SIGTERM would make one that comes while the window opens a
  // close with no signal, and the run would end with 0.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  bool video = false;
  for (const char* driver : WindowDrivers()) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
      video = true;
      break;
    }
  }
  if (!video) {
    SDL_Quit();  // what the tries started (the session bus) ends with them
    return std::string("cannot open a window: no display");
  }
  std::optional<int> forced = ScaleFromEnvironment();
  scale_ = forced.value_or(2);
  SDL_Rect usable;
  if (!forced && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    while (scale_ > 1 && (kFrameWidth * scale_ > usable.w || kFrameHeight * scale_ > usable.h))
      --scale_;
  }
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kFrameWidth * scale_, kFrameHeight * scale_, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    std::string e = std::string("cannot open a window: ") + SDL_GetError();
    SDL_Quit();
    return e;
  }
  SDL_SetWindowMinimumSize(window_, kFrameWidth, kFrameHeight);
  sdl_renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!sdl_renderer_) sdl_renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (sdl_renderer_) {
    // A larger window keeps a whole factor and centres the screen.
    SDL_RenderSetLogicalSize(sdl_renderer_, kFrameWidth, kFrameHeight);
    SDL_RenderSetIntegerScale(sdl_renderer_, SDL_TRUE);
    texture_ = SDL_CreateTexture(sdl_renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 kFrameWidth, kFrameHeight);
  }
  if (!texture_) {
    std::string e = std::string("cannot draw in the window: ") + SDL_GetError();
    Close();
    return e;
  }
  // Nothing on the screen to give back before a stop or a fault: the
  // window goes with the process.
  session::Begin();
  if (!key_log_) {
    key_log_.emplace();
    key_log_->SetSecret(secret_);
  }
  SDL_StartTextInput();
  return std::nullopt;
}

void WindowConsole::Close() {
  // The texture depends on the renderer and the renderer on the window, so they go in this order.
  // The pointers are nulled afterwards, which makes a second call harmless, as when the destructor
  // follows a failed Open.
  if (texture_) SDL_DestroyTexture(texture_);
  if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
  if (window_) {
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  texture_ = nullptr;
  sdl_renderer_ = nullptr;
  window_ = nullptr;
}

void WindowConsole::Handle(SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        Present();
      break;
    case SDL_KEYDOWN: {
      // While the input method composes, the keys are its own.
      if (!overlay_.composition.empty()) break;
      std::string v = KeyValueOf(e.key.keysym.sym, e.key.keysym.mod);
      if (!v.empty()) keys_.push_back(v);
      break;
    }
    case SDL_TEXTINPUT:
      for (std::string& k : KeysOfText(e.text.text)) keys_.push_back(std::move(k));
      overlay_.composition.clear();
      if (secret_) explicit_bzero(e.text.text, sizeof e.text.text);
      break;
    case SDL_TEXTEDITING:
      overlay_.composition = e.edit.text;
      overlay_.composition_caret = e.edit.start;
      if (secret_) explicit_bzero(e.edit.text, sizeof e.edit.text);
      break;
    default:
      break;
  }
}

void WindowConsole::Pump(int timeout_ms) {
  SDL_Event e;
  if (timeout_ms != 0 && SDL_WaitEventTimeout(&e, timeout_ms)) Handle(e);
  while (SDL_PollEvent(&e)) Handle(e);
  if (session::Closed()) closed_ = true;
}

void WindowConsole::Present() {
  if (!sdl_renderer_) return;
  // Black fills the borders around the centred screen.
  SDL_SetRenderDrawColor(sdl_renderer_, 0, 0, 0, 255);
  SDL_RenderClear(sdl_renderer_);
  SDL_RenderCopy(sdl_renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(sdl_renderer_);
}

void WindowConsole::Draw(const TextScreen& screen, const GraphicsPlane& graphics) {
  // Kept for Ring, which is given no screen; both must live as long as the console may ring.
  last_screen_ = &screen;
  last_graphics_ = &graphics;
  if (!window_) return;
  // SDL_TICKS_PASSED stays right when the 32-bit tick count wraps, which a plain comparison would
  // not.
  overlay_.flash = flash_until_ != 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), flash_until_);
  if (!overlay_.flash) flash_until_ = 0;
  if (!gate_.Changed(screen, graphics, overlay_)) return;
  renderer_.Render(screen, graphics, overlay_, pixels_);
  SDL_UpdateTexture(texture_, nullptr, pixels_.dots.data(), kFrameWidth * 4);
  ++frames_;
  Present();
  if (!overlay_.composition.empty()) {
    // The input method's own window goes beside the cursor.
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // Repeats the renderer's whole factor and centring in window coordinates. At 1500x900, s is 2,
    // left 110 and top 50; a cursor at column 11, row 3 gives x = 110 + 160 = 270 and y = 50 + 64
    // = 114.
    int s = std::max(1, std::min(w / kFrameWidth, h / kFrameHeight));
    int left = (w - kFrameWidth * s) / 2, top = (h - kFrameHeight * s) / 2;
    SDL_Rect r{left + (screen.CursorColumn() - 1) * 8 * s, top + (screen.CursorRow() - 1) * 16 * s,
               8 * s, 16 * s};
    SDL_SetTextInputRect(&r);
  }
}

std::optional<std::string> WindowConsole::NextKey() {
  while (!keys_.empty()) {
    std::string k = keys_.front();
    // A key of a secret leaves no copy in the queue's memory.
    if (secret_) explicit_bzero(keys_.front().data(), keys_.front().size());
    keys_.pop_front();
    if (k.empty()) {
      Ring();  // a character Shift-JIS cannot hold
      continue;
    }
    if (key_log_) key_log_->Log(k);
    return k;
  }
  return std::nullopt;
}

std::string WindowConsole::WaitKey(const TextScreen& screen, const GraphicsPlane& graphics) {
  for (;;) {
    if (closed_ || session::Closed()) throw ConsoleClosed{};
    if (auto k = NextKey()) return *k;
    Draw(screen, graphics);
    // Woken for the end of a flash, and now and then for a signal.
    int timeout = 250;
    if (flash_until_ != 0) {
      std::uint32_t now = SDL_GetTicks();
      timeout = SDL_TICKS_PASSED(now, flash_until_) ? 1 : static_cast<int>(flash_until_ - now) + 1;
    }
    Pump(timeout);
  }
}

std::optional<std::string> WindowConsole::PollKey(const TextScreen& screen,
                                                  const GraphicsPlane& graphics) {
  // Pump also copies the signal flag into closed_, so the one test below covers both ways of
  // closing.
  Pump(0);
  if (closed_) throw ConsoleClosed{};
  // Drawn even when a key is queued, unlike WaitKey, which returns a queued key first.
  Draw(screen, graphics);
  return NextKey();
}

void WindowConsole::Ring() {
  if (!window_) return;
  flash_until_ = SDL_GetTicks() + kFlashMs;
  // 0 means no flash, so a sum that wraps to 0 becomes 1.
  if (flash_until_ == 0) flash_until_ = 1;
  if (last_screen_ && last_graphics_) Draw(*last_screen_, *last_graphics_);
}

void WindowConsole::SetTextInput(bool on) {
  if (!window_) return;
  if (!on) {
    // Ends what the input method was composing; typed text keeps coming.
    SDL_StopTextInput();
    overlay_.composition.clear();
  }
  // Needed in both cases: without text input SDL sends no typed characters, and KeyValueOf gives
  // nothing for printable keys.
  SDL_StartTextInput();
  text_input_ = on;
}

void WindowConsole::KeepAlive() {
  Pump(50);
  keys_.clear();
}

void WindowConsole::SetSecret(bool secret) {
  secret_ = secret;
  if (key_log_) key_log_->SetSecret(secret);
}

std::optional<int> WindowKanji::ReadMode() {
  // The system's input method may have been switched by the user, so its answer comes before the
  // mode last set here.
  if (system_)
    if (auto m = system_->ReadMode()) return m;
  return mode_;
}

void WindowKanji::SetMode(int mode) {
  mode_ = mode & 0x7FFF;
  // Bit 1 alone decides: mode 2 turns composing on, mode 1 turns it off.
  console_.SetTextInput((mode & 2) != 0);
  if (system_) system_->SetMode(mode);
}

std::string WindowProcess::ProgramPath() {
  // VELN_T.INI is where veln keeps it: the two programs share it.
  return ProgramDosPath();
}

std::string WindowProcess::CommandTail() { return CommandTailOf(args_); }

void WindowProcess::RunCommandInterpreter() {
  const std::string shell = session::UserShell();
  const bool tty = isatty(0) && isatty(1);
  if (!tty && !OnPath("x-terminal-emulator")) {
    console_.Ring();  // nowhere to run it
    return;
  }
  // The window stays alive (and its keys unused) until the interpreter ends.
  auto keep_alive = [](void* console) { static_cast<WindowConsole*>(console)->KeepAlive(); };
  const std::string note = "veln-window: " + shell + " cannot be started; starting /bin/sh\n";
  if (tty)
    session::RunInterpreter({shell}, note, {"/bin/sh"}, keep_alive, &console_);
  else
    session::RunInterpreter({"x-terminal-emulator", "-e", shell}, note, {}, keep_alive, &console_);
}

void WindowProcess::ProtectMemory() { session::ProtectMemory(); }

// Members are built in the order they are declared, so the console, screen and graphics exist
// before the keyboard takes references to them.
WindowMachine::WindowMachine(Unifont& font, std::vector<std::string> args)
    : console_(font),
      keyboard_(console_, screen_, graphics_),
      bell_(console_),
      process_(console_, std::move(args)),
      kanji_(console_, std::make_unique<Fcitx5Input>()) {}

Machine WindowMachine::machine() {
  return Machine{screen_, graphics_, keyboard_, files_, process_, ports_, kanji_, bell_};
}

}  // namespace veln::window
