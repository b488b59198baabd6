// The machine in a window (SDL2): the 640x400 screen scaled by a whole
// factor, keys from the keyboard, typed text and the input method's
// composition, the bell as a short flash.
//
// The window is drawn only when something it shows changed (the text, the
// graphics, the composition, the flash) and only when the program waits
// for a key; FrameGate (frame_renderer.h) makes that choice. Closing
// the window, and the signals the session (host/session.h) closes a run
// with, close the console: the next wait for a key throws ConsoleClosed.
// Only a driver that shows a window is used (x11, wayland): without a
// display the window does not open. VELN_SCALE sets the factor (default 2,
// less when the screen is too small); every key goes to the session's key
// log (VELN_KEY_LOG), a secret's masked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/host/session.h"
#include "platform/machine.h"
#include "platform/window/frame_renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace veln::window {

// VELN_SCALE as a factor 1-8, or nullopt when unset or not one.
std::optional<int> ScaleFromEnvironment();

class WindowConsole {
 public:
  explicit WindowConsole(Unifont& font);
  ~WindowConsole();
  WindowConsole(const WindowConsole&) = delete;
  WindowConsole& operator=(const WindowConsole&) = delete;

  // Opens the window; the message says why it could not.
  std::optional<std::string> Open(const char* title);
  void Close();

  std::string WaitKey(const TextScreen& screen, const GraphicsPlane& graphics);
  std::optional<std::string> PollKey(const TextScreen& screen, const GraphicsPlane& graphics);
  void Ring();
  // The input method composing (on) or not (off).
  void SetTextInput(bool on);
  // While a command interpreter runs elsewhere: events are handled, keys dropped.
  void KeepAlive();
  // Keys of a secret: masked in the key log, and no copy of them kept in
  // the queue or in SDL's events once taken; keys typed ahead stay.
  void SetSecret(bool secret);

  int frames_drawn() const { return frames_; }
  int scale() const { return scale_; }

 private:
  void Handle(SDL_Event& e);
  void Pump(int timeout_ms);
  void Draw(const TextScreen& screen, const GraphicsPlane& graphics);
  void Present();
  std::optional<std::string> NextKey();

  Unifont& font_;
  FrameRenderer renderer_;
  FrameGate gate_;
  Pixels pixels_;
  Overlay overlay_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int scale_ = 2;
  bool closed_ = false;
  bool text_input_ = true;
  std::uint32_t flash_until_ = 0;  // SDL ticks
  std::deque<std::string> keys_;   // an empty entry: a character Shift-JIS cannot hold
  int frames_ = 0;
  std::optional<session::KeyLog> key_log_;  // from Open
  bool secret_ = false;
  const TextScreen* last_screen_ = nullptr;
  const GraphicsPlane* last_graphics_ = nullptr;
};

class WindowKeyboard : public Keyboard {
 public:
  WindowKeyboard(WindowConsole& console, const TextScreen& screen, const GraphicsPlane& graphics)
      : console_(console), screen_(screen), graphics_(graphics) {}
  std::optional<std::string> Poll() override { return console_.PollKey(screen_, graphics_); }
  std::string Wait() override { return console_.WaitKey(screen_, graphics_); }
  void SetSecret(bool secret) override { console_.SetSecret(secret); }
  // A window is given no pasted text (SDL delivers none as keys): nothing
  // to accept or refuse.
  void AcceptPastes(bool) override {}

 private:
  WindowConsole& console_;
  const TextScreen& screen_;
  const GraphicsPlane& graphics_;
};

class WindowBell : public Bell {
 public:
  explicit WindowBell(WindowConsole& console) : console_(console) {}
  void Ring() override { console_.Ring(); }

 private:
  WindowConsole& console_;
};

// The input-method switch: on lets the input method compose in the window
// (SDL text input, the composition drawn at the cursor), off ends what it
// was composing. Where fcitx5 answers, it is also opened and closed, as in
// the terminal; its state is then the mode read back.
class WindowKanji : public KanjiInput {
 public:
  WindowKanji(WindowConsole& console, std::unique_ptr<KanjiInput> system)
      : console_(console), system_(std::move(system)) {}
  std::optional<int> ReadMode() override;
  void SetMode(int mode) override;

 private:
  WindowConsole& console_;
  std::unique_ptr<KanjiInput> system_;
  int mode_ = 1;
};

// The program's path and arguments; the H key runs $SHELL in the terminal
// the window was started from or, without one, in x-terminal-emulator.
class WindowProcess : public Process {
 public:
  WindowProcess(WindowConsole& console, std::vector<std::string> args)
      : console_(console), args_(std::move(args)) {}
  std::string ProgramPath() override;
  std::string CommandTail() override;
  void RunCommandInterpreter() override;
  std::string ProgramName() override { return "veln-window"; }
  // As veln's: undumpable, core size limit 0.
  void ProtectMemory() override;

 private:
  WindowConsole& console_;
  std::vector<std::string> args_;
};

}  // namespace veln::window

namespace veln::window {

// The machine in a window, the twin of HeadlessMachine and TerminalMachine:
// the window console with the screen, keyboard, bell, process and input
// method on top of it, the files on the host and the ports. The program
// opens it, runs the address book on machine() and closes it.
class WindowMachine {
 public:
  // `args`: the program's arguments after its name (the command tail).
  WindowMachine(Unifont& font, std::vector<std::string> args);
  WindowMachine(const WindowMachine&) = delete;
  WindowMachine& operator=(const WindowMachine&) = delete;

  // Opens the window; the message says why it could not.
  std::optional<std::string> Open() { return console_.Open("Veln"); }
  void Close() { console_.Close(); }
  Machine machine();

 private:
  WindowConsole console_;  // first in, last out: the rest talk to it
  TextScreen screen_;
  GraphicsPlane graphics_;
  HostFiles files_;
  PortBank ports_;
  WindowKeyboard keyboard_;
  WindowBell bell_;
  WindowProcess process_;
  WindowKanji kanji_;
};

}  // namespace veln::window
