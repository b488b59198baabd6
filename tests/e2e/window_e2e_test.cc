// veln-window on a real X server (Xvfb), driven by xdotool: its window,
// captured with ImageMagick's import, holds exactly the dots veln-shot
// draws for the same keys; closing the window or a hang-up saves as Q does.
// Skipped where Xvfb, xdotool or import are missing or Xvfb cannot start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>


#include "e2e/x_display.h"
#include "platform/window/png_file.h"
#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using e2e::CloseWindow;
using e2e::OnPath;
using e2e::Spawn;
using e2e::WaitExit;
using e2e::Xvfb;

std::string Output(const std::string& display, const std::string& command) {
  return e2e::XOutput(display, command);
}

class WindowE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef VELN_WINDOW_BINARY
    GTEST_SKIP() << "veln-window is not built (no SDL2)";
#else
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!fs::exists("/usr/share/unifont/unifont.hex") && !std::getenv("VELN_UNIFONT"))
      GTEST_SKIP() << "no Unifont (the unifont package)";
    xvfb_.emplace();
    if (xvfb_->display().empty()) GTEST_SKIP() << "Xvfb cannot start here";
    display_ = xvfb_->display();
    fs::create_directory(data_.path() / "book");
    book_ = data_.path() / "book";
    for (const auto& f : fs::directory_iterator(fs::path(VELN_SOURCE_DIR) / "demo"))
      fs::copy_file(f.path(), book_ / f.path().filename());
    test::Spit(program_.path() / "VELN_T.INI", "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
#endif
  }
  void TearDown() override {
    if (window_ > 0) {
      kill(window_, SIGKILL);
      WaitExit(window_, std::chrono::seconds(5));
    }
  }

  // Starts veln-window and waits for its window to show the first screen.
  bool Start() {
#ifdef VELN_WINDOW_BINARY
    log_ = (data_.path() / "window.log").string();
    window_ = Spawn(
        {VELN_WINDOW_BINARY},
        {"DISPLAY=" + display_, "VELN_SCALE=1", "VELN_PROGRAM_DIR=" + program_.path().string(),
         "VELN_DRIVE_D=" + book_.string(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=",
         // Under the sanitizers: SDL's D-Bus and the libraries it
         // loads and unloads keep memory to the end; those leaks
         // are not the program's and would change its exit status.
         "ASAN_OPTIONS=detect_leaks=0"},
        log_);
#endif
    auto end = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < end) {
      std::string id = Output(display_, "xdotool search --onlyvisible --name '^Veln$'");
      if (!id.empty()) {
        id_ = id.substr(0, id.find('\n'));
        Output(display_, "xdotool windowfocus --sync " + id_);
        // Keys typed before the window shows its first screen can be
        // lost on a loaded machine (one run in many): typing waits for it.
        return DifferingDots("") == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Types a key script with xdotool (the names these tests use, and ASCII text).
  void Type(std::string_view script) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"DOWN", "Down"},     {"UP", "Up"},      {"LEFT", "Left"}, {"RIGHT", "Right"},
        {"RETURN", "Return"}, {"ESC", "Escape"}, {"F7", "F7"},     {"BS", "BackSpace"},
    };
    // One xdotool run per piece: "type" takes every word after it as text.
    for (std::size_t i = 0; i < script.size();) {
      if (script[i] == '{') {
        std::size_t close = script.find('}', i);
        std::string inside(script.substr(i + 1, close - i - 1));
        int count = 1;
        if (auto blank = inside.find(' '); blank != std::string::npos) {
          count = std::stoi(inside.substr(blank + 1));
          inside = inside.substr(0, blank);
        }
        const char* name = nullptr;
        for (const auto& [ours, theirs] : kNames)
          if (inside == ours) name = theirs;
        EXPECT_NE(name, nullptr) << inside;
        std::string command = "xdotool key --delay 20";
        for (int k = 0; k < count && name; ++k) command += std::string(" ") + name;
        Output(display_, command);
        i = close + 1;
      } else {
        std::size_t next = script.find('{', i);
        std::string text(script.substr(i, next == std::string_view::npos ? next : next - i));
        Output(display_, "xdotool type --delay 20 '" + text + "'");
        i = next == std::string_view::npos ? script.size() : next;
      }
    }
  }

  // The window's dots, once they equal veln-shot's picture or the time is up.
  int DifferingDots(const std::string& script) {
    std::string want_png = (data_.path() / "want.png").string();
    std::string cmd = std::string(VELN_SHOT_BINARY) + " --keys '" + script + "' " + book_.string() +
                      " " + want_png;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto want = window::ReadPng(want_png);
    if (!want) return -1;
    std::string got_png = (data_.path() / "got.png").string();
    int differ = -1;
    auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end) {
      Output(display_, "import -window " + id_ + " png:" + got_png);
      auto got = window::ReadPng(got_png);
      if (got && got->width == want->width && got->height == want->height) {
        differ = 0;
        for (std::size_t i = 0; i < got->dots.size(); ++i) differ += got->dots[i] != want->dots[i];
        if (differ == 0) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (differ != 0) {
      // Kept for a look: the window's picture beside the expected one.
      std::error_code ec;
      fs::copy_file(got_png, fs::temp_directory_path() / "veln-window-got.png",
                    fs::copy_options::overwrite_existing, ec);
      fs::copy_file(want_png, fs::temp_directory_path() / "veln-window-want.png",
                    fs::copy_options::overwrite_existing, ec);
    }
    return differ;
  }

  std::optional<Xvfb> xvfb_;
  std::string display_, id_, log_;
  test::ScratchDir data_, program_;
  fs::path book_;
  pid_t window_ = -1;
};

TEST_F(WindowE2eTest, WindowShowsTheDotsOfVelnShot) {
  // The card view, field editing with typed text, and the list view.
  const char* scripts[] = {
      "{DOWN}",
      "{RETURN}{DOWN}{RETURN}{BS 3}99",
      "l{DOWN 2}",
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    ASSERT_TRUE(Start()) << test::Slurp(log_);
    Type(script);
    EXPECT_EQ(DifferingDots(script), 0) << test::Slurp(log_);
    kill(window_, SIGKILL);
    WaitExit(window_, std::chrono::seconds(5));
    window_ = -1;
  }
}

TEST_F(WindowE2eTest, HangUpSavesAsQDoes) {
  std::string before = test::Slurp(book_ / "ADRS_J2.DAT");
  ASSERT_TRUE(Start()) << test::Slurp(log_);
  Type("{F7}");  // cuts the first card
  ASSERT_EQ(DifferingDots("{F7}"), 0);
  kill(window_, SIGHUP);
  EXPECT_EQ(WaitExit(window_, std::chrono::seconds(10)), 128 + SIGHUP);
  window_ = -1;
  std::string after = test::Slurp(book_ / "ADRS_J2.DAT");
  EXPECT_NE(after, before);
  EXPECT_EQ(after.find(test::Sj("山田")), std::string::npos);  // the first card is gone
}

#ifdef VELN_HAVE_X11
TEST_F(WindowE2eTest, ClosingTheWindowSavesAsQDoes) {
  std::string before = test::Slurp(book_ / "ADRS_J2.DAT");
  ASSERT_TRUE(Start()) << test::Slurp(log_);
  Type("{F7}");
  ASSERT_EQ(DifferingDots("{F7}"), 0);
  ASSERT_TRUE(CloseWindow(display_, id_));
  EXPECT_EQ(WaitExit(window_, std::chrono::seconds(10)), 0) << test::Slurp(log_);
  window_ = -1;
  std::string after = test::Slurp(book_ / "ADRS_J2.DAT");
  EXPECT_NE(after, before);
  EXPECT_EQ(after.find(test::Sj("山田")), std::string::npos);
}
#endif

// Without a display the window does not open: never on a driver that
// shows nobody a window (SDL falls back to its offscreen one), and before
// anything of the address book has started.
TEST(WindowNoDisplayTest, SaysSoAndEndsWithOneAtOnce) {
#ifndef VELN_WINDOW_BINARY
  GTEST_SKIP() << "veln-window is not built (no SDL2)";
#else
  const std::vector<std::vector<std::string>> environments = {
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},  // over ssh
      {"DISPLAY=:97", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},  // no server there
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"},
      {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"},
      {"DISPLAY=:97", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=dummy"},
      {"DISPLAY=", "WAYLAND_DISPLAY=wayland-97", "XDG_RUNTIME_DIR=/nonexistent",
       "SDL_VIDEODRIVER="},
  };
  for (const auto& env : environments) {
    std::string what;
    for (const auto& e : env) what += e + " ";
    SCOPED_TRACE(what);
    test::ScratchDir dir;
    std::string log = (dir.path() / "log").string();
    std::vector<std::string> all = env;
    all.push_back("VELN_PROGRAM_DIR=" + dir.path().string());
    all.push_back("VELN_KEY_LOG=" + (dir.path() / "keys").string());
    all.push_back("ASAN_OPTIONS=detect_leaks=0");  // SDL's D-Bus keeps its memory
    auto started = std::chrono::steady_clock::now();
    pid_t pid = Spawn({VELN_WINDOW_BINARY}, all, log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitExit(pid, std::chrono::seconds(10)), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(test::Slurp(log), "veln-window: cannot open a window: no display\n");
    EXPECT_FALSE(fs::exists(dir.path() / "VELN_T.INI"));  // nothing was started
    EXPECT_FALSE(fs::exists(dir.path() / "keys"));
  }
#endif
}

}  // namespace
}  // namespace veln
