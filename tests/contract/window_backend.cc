// The window: the real veln-window on an X server of the run's own (Xvfb,
// a black root window), typed at with xdotool, closed as a window manager
// closes a window (WM_DELETE_WINDOW).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>


#include "contract/backend.h"
#include "e2e/x_display.h"
#include "platform/window/png_file.h"

namespace veln::contract {
namespace {

using Clock = std::chrono::steady_clock;

// The X servers of the runs, one window on each at a time (no window hides
// another, none takes another's keys). A server ends with the test program,
// not with its run: one server started where another just ended can meet
// the old one's socket still there and its clients then reach nothing.
class Displays {
 public:
  // A server from those free, or a new one (always when `fresh`).
  std::unique_ptr<e2e::Xvfb> Take(bool fresh = false) {
    if (!fresh) {
      std::lock_guard<std::mutex> hold(mutex_);
      if (!free_.empty()) {
        auto x = std::move(free_.back());
        free_.pop_back();
        return x;
      }
    }
    // A server of an odd size, so that one can tell it is ours that answers.
    for (int attempt = 0; attempt < 5; ++attempt) {
      auto x = std::make_unique<e2e::Xvfb>("808x608x24", std::vector<std::string>{"-br"});
      if (x->display().empty()) continue;
      if (e2e::XOutput(x->display(), "xdotool getdisplaygeometry") == "808 608\n") return x;
    }
    return nullptr;
  }
  void Give(std::unique_ptr<e2e::Xvfb> x) {
    std::lock_guard<std::mutex> hold(mutex_);
    free_.push_back(std::move(x));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<e2e::Xvfb>> free_;
};

Displays& TheDisplays() {
  static Displays displays;
  return displays;
}

#ifdef VELN_WINDOW_BINARY
// xdotool's names for the contract's keys.
const char* XKeyName(const std::string& key) {
  if (key == "Enter") return "Return";
  return key.c_str();  // Escape, F7, Up, Down are X's names too
}
#endif

class WindowProgram : public Backend {
 public:
  ~WindowProgram() override {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      e2e::WaitExit(pid_, std::chrono::seconds(5));
    }
    if (xvfb_) TheDisplays().Give(std::move(xvfb_));
  }

  std::string WhyNot(const Launch& launch) override {
#ifndef VELN_WINDOW_BINARY
    (void)launch;
    return "veln-window is not built (no SDL2)";
#else
    static std::once_flag once;
    static std::string tools;
    std::call_once(once, [] {
      for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!e2e::OnPath(tool)) tools = std::string(tool) + " is not installed";
      if (tools.empty() && !fs::exists("/usr/share/unifont/unifont.hex") &&
          !std::getenv("VELN_UNIFONT"))
        tools = "no Unifont (the unifont package)";
    });
    if (!tools.empty()) return tools;
    if (std::string why = WhyNoPrefix(launch); !why.empty()) return why;
    if (!xvfb_) xvfb_ = TheDisplays().Take();
    if (!xvfb_) return "Xvfb cannot start here";
    return "";
#endif
  }

  std::string Lacks(Ability ability) override {
    switch (ability) {
      case Ability::kReadScreen:
        return "the window's screen is dots; its text cannot be read back";
      case Ability::kSmallScreen:
        return "the window is never smaller than its 640x400 screen (its minimum size), "
               "and a larger one shows the screen whole";
      case Ability::kCloseConsole:
#ifdef VELN_HAVE_X11
        return "";
#else
        return "built without Xlib: no WM_DELETE_WINDOW can be sent";
#endif
    }
    return "";
  }

  std::string ProgramName() override { return "veln-window"; }

  bool Start(const Launch& launch, Until until) override {
#ifndef VELN_WINDOW_BINARY
    (void)launch;
    (void)until;
    return false;
#else
    if (!WhyNot(launch).empty()) return false;
    if (launch.user) OpenToEveryone();
    if (until == Until::kStarted) return Spawn(launch);
    // A program that finds no display at all met an X server that did not
    // answer it (one in a few hundred starts, with many servers coming and
    // going on the machine): it starts again on another server.
    for (int attempt = 0;; ++attempt) {
      if (Open(launch)) break;
      if (attempt == 2 || !Ended() ||
          ErrorOutput().find("cannot open a window: no display") == std::string::npos)
        return false;
      std::fprintf(stderr, "[ NOTE     ] veln-window found no display on %s: again on another\n",
                   xvfb_->display().c_str());
      xvfb_ = TheDisplays().Take(/*fresh=*/true);
      if (!xvfb_) return false;
      pid_ = -1;
      status_.reset();
    }
    const std::string& display = xvfb_->display();
    std::size_t handed = KeysHanded();
    for (const std::string& key : launch.keys) {
      stage_ = "typing " + key + " in window " + id_ + " on " + display;
      if (IsNamedKey(key))
        e2e::XOutput(display, std::string("xdotool key ") + XKeyName(key));
      else
        e2e::XOutput(display, "xdotool type --delay 10 '" + key + "'");
      handed += KeyCount({key});
      auto key_end = Clock::now() + std::chrono::seconds(10);
      while (KeysHanded() < handed) {
        if (Clock::now() >= key_end || Ended()) return Ended();
        std::this_thread::sleep_for(milliseconds(5));
      }
    }
    stage_ = "running";
    return true;
#endif
  }

  pid_t Pid() override { return pid_ > 0 && !Ended() ? pid_ : 0; }

  int CloseConsole() override {
    e2e::CloseWindow(xvfb_->display(), id_);
    return 0;
  }

  void Resize(int, int) override {}

  std::optional<int> WaitExit(milliseconds timeout) override {
    if (!status_ && pid_ > 0) status_ = e2e::WaitExit(pid_, timeout);
    return status_;
  }

  std::optional<bool> ConsoleRestored() override { return std::nullopt; }
  std::optional<bool> ScreenShows(const std::string&, milliseconds) override {
    return std::nullopt;
  }
  std::string ErrorOutput() override { return test::Slurp(log_); }
  fs::path WorkDir() override { return RunDir(); }
  std::string Diagnostics() override {
    std::string answer =
        xvfb_ ? e2e::XOutput(xvfb_->display(), "xdotool getdisplaygeometry") : "no server";
    return "stage: " + stage_ + " (the server answers: " + answer + ")\n" + Backend::Diagnostics();
  }

 private:
  bool Ended() { return WaitExit(milliseconds(0)).has_value(); }

#ifdef VELN_WINDOW_BINARY
  // Starts the program and waits until its window, focused, shows the first screen.
  bool Open(const Launch& launch) {
    if (!Spawn(launch)) return false;
    const std::string& display = xvfb_->display();
    auto end = Clock::now() + std::chrono::seconds(20);
    // SDL may make its window again when it sets up its renderer: the
    // window is looked for again until the one found shows the screen.
    stage_ = "waiting for the first screen on " + display;
    for (;;) {
      if (Clock::now() >= end || Ended()) return false;
      std::string found =
          e2e::XOutput(display, "xdotool search --onlyvisible --pid " + std::to_string(pid_));
      if (!found.empty()) {
        found.pop_back();
        std::string id = found.substr(found.rfind('\n') + 1);
        if (id != id_) {
          id_ = id;
          e2e::XOutput(display, "xdotool windowfocus --sync " + id_);
        }
        // Keys typed before the first screen shows can be lost: typing
        // waits for it (the window is black until then, on a black root).
        if (FirstScreenShown()) return true;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  }

  bool Spawn(const Launch& launch) {
    const std::string& display = xvfb_->display();
    std::vector<std::string> args = CommandPrefix(launch);
    args.push_back(VELN_WINDOW_BINARY);
    args.insert(args.end(), launch.args.begin(), launch.args.end());
    log_ = (RunDir() / "window.log").string();
    pid_ = e2e::Spawn(args,
                      {"DISPLAY=" + display, "VELN_SCALE=1",
                       "VELN_PROGRAM_DIR=" + ProgramDir().string(),
                       "VELN_DRIVE_P=" + ProgramDir().string(),
                       "VELN_DRIVE_D=" + DataDir().string(),
                       "VELN_KEY_LOG=" + KeyLogPath().string(), "WAYLAND_DISPLAY=",
                       "SDL_VIDEODRIVER=",
                       // Under the sanitizers: SDL's D-Bus and the libraries it
                       // loads keep memory to the end; not the program's leaks.
                       "ASAN_OPTIONS=detect_leaks=0"},
                      log_, -1, RunDir().string());
    return pid_ > 0;
  }
#endif

  // Whether the window shows anything but black.
  bool FirstScreenShown() {
    const std::string png = (RunDir() / "shot.png").string();
    e2e::XOutput(xvfb_->display(), "import -window " + id_ + " png:" + png);
    auto image = window::ReadPng(png);
    if (!image) return false;
    for (auto dot : image->dots)
      if (dot != 0) return true;
    return false;
  }

  std::unique_ptr<e2e::Xvfb> xvfb_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string id_, log_, stage_ = "not started";
};

}  // namespace

const BackendKind& WindowBackend() {
  static const BackendKind kind{"window", [] { return std::make_unique<WindowProgram>(); }};
  return kind;
}

}  // namespace veln::contract
