// The real program in a terminal emulator nobody here wrote: xterm under
// Xvfb, with ambiguous characters one and two columns wide (-cjk_width),
// on a light and a dark background. Keys go in with xdotool, screenshots
// come out with ImageMagick's import, and the pixels are checked where it
// matters: the screen is the same on both backgrounds, the highlighted
// field stands out from its text and its card, the list's rules stand at
// their columns, and a message row shows as the same text drawn on a fresh
// screen. Skips itself where Xvfb, xterm, xdotool or import is missing or
// the X server cannot start.
//
// VELN_XTERM_SHOTS=dir keeps every screenshot there as PNG.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/sjis.h"
#include "support/test_program.h"

extern char** environ;

namespace veln::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The font: VL Gothic has the Japanese glyphs and cells of 9x18 dots at 12
// points.
constexpr const char* kFont = "VL Gothic";

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int r = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : 0;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A screenshot: 24-bit dots.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned At(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
  }
  friend bool operator==(const Image&, const Image&) = default;
};

std::optional<Image> ReadPpm(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string magic;
  Image img;
  int max = 0;
  if (!(in >> magic >> img.width >> img.height >> max) || magic != "P6" ||
      (max != 255 && max != 65535))
    return std::nullopt;
  in.get();
  std::size_t samples = static_cast<std::size_t>(img.width) * img.height * 3;
  int bytes = max == 255 ? 1 : 2;  // two: the high byte first
  std::vector<unsigned char> raw(samples * bytes);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  if (!in) return std::nullopt;
  img.rgb.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) img.rgb[i] = raw[i * bytes];
  return img;
}

// One X server for the whole suite, on a display it picks itself.
class XServer {
 public:
  static XServer& Get() {
    static XServer server;
    return server;
  }
  // Empty when the server runs; else why not.
  const std::string& why_not() const { return why_not_; }
  const std::string& display() const { return display_; }
  ~XServer() { Stop(pid_); }

 private:
  XServer() {
    for (const char* tool : {"Xvfb", "xterm", "xdotool", "import"}) {
      if (!OnPath(tool)) {
        why_not_ = std::string(tool) + " is not installed (scripts/setup installs it)";
        return;
      }
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why_not_ = "no pipe";
      return;
    }
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 5000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      why_not_ = "Xvfb could not start here";
      return;
    }
    display_ = ":" + number;
  }

  pid_t pid_ = 0;
  std::string display_;
  std::string why_not_;
};

struct Look {
  int width;   // ambiguous width: 1, or 2 with -cjk_width
  bool light;  // black on white (xterm's default), else white on black
};

std::string Name(const Look& look) {
  return std::string(look.light ? "light" : "dark") + "-width" + std::to_string(look.width);
}

// The program in one xterm of its own, on scratch directories with a small
// address book.
class Xterm {
 public:
  explicit Xterm(const Look& look, const std::string& name) : look_(look), name_(name) {
    const XServer& x = XServer::Get();
    fs::create_directories(data_.path());
    test::Spit(program_.path() / "VELN_T.INI", "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
    std::string book;
    auto sj = [](const char* utf8) { return *sjis::FromUtf8(utf8); };
    for (int i = 0; i < 64; ++i) {
      if (i < 3) {
        const char* names[] = {"山田花子", "佐藤太郎", "株式会社ヴェルン"};
        book += sj(names[i]) + "\r\n03-5550-123" + std::to_string(i) + "\r\n\r\n100-0001\r\n" +
                sj("東京都千代田区架空町1-2-3") + "\r\n" + sj("大学の同級生") + "\r\n";
      } else {
        book += "\r\n\r\n\r\n\r\n\r\n\r\n";
      }
    }
    test::Spit(data_.path() / "ADRS_J2.DAT", book);
    title_ = "veln-" + name + "-" + std::to_string(getpid());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string s = *e;
      if (s.rfind("VELN_", 0) == 0 || s.rfind("LC_", 0) == 0 || s.rfind("LANG=", 0) == 0 ||
          s.rfind("DISPLAY=", 0) == 0 || s.rfind("TMUX", 0) == 0)
        continue;
      env.push_back(s);
    }
    env.push_back("DISPLAY=" + x.display());
    env.push_back("LANG=C.UTF-8");
    env.push_back("VELN_PROGRAM_DIR=" + program_.path().string());
    env.push_back("VELN_DRIVE_D=" + data_.path().string());
    env.push_back("VELN_KEY_LOG=" + (program_.path() / "keys.log").string());
    std::vector<std::string> argv = {"xterm",  "-geometry",
                                     "80x25",  "-b",
                                     "0",      "-bw",
                                     "0",      "+sb",
                                     "-fa",    kFont,
                                     "-fs",    "12",
                                     "-bg",    look.light ? "white" : "black",
                                     "-fg",    look.light ? "black" : "white",
                                     "-xrm",   "XTerm*allowSendEvents: true",
                                     "-title", title_};
    argv.push_back(look.width == 2 ? "-cjk_width" : "+cjk_width");
    argv.insert(argv.end(), {"-e", VELN_BINARY});
    pid_ = Spawn(argv, env);
    for (int i = 0; i < 100 && window_.empty(); ++i) {
      std::this_thread::sleep_for(50ms);
      window_ = Shell("xdotool search --name " + Quote("^" + title_ + "$") + " 2>/dev/null");
      while (!window_.empty() && (window_.back() == '\n')) window_.pop_back();
      if (window_.find('\n') != std::string::npos) window_ = window_.substr(0, window_.find('\n'));
    }
  }
  ~Xterm() { Stop(pid_); }

  bool Started() const { return !window_.empty(); }

  // Types one key (an X key name: "Return", "Escape", "Down", "l") and
  // waits until the program has it.
  void Key(const std::string& key) {
    std::size_t before = KeysReceived();
    Shell("xdotool key --window " + window_ + " " + key);
    for (int i = 0; i < 100 && KeysReceived() == before; ++i) std::this_thread::sleep_for(20ms);
  }

  // A screenshot once the screen has stopped changing.
  Image Shot(const std::string& what) {
    Image last;
    for (int i = 0; i < 40; ++i) {
      std::this_thread::sleep_for(i == 0 ? 200ms : 100ms);
      std::optional<Image> now = Take();
      if (!now) continue;
      if (*now == last && !last.rgb.empty()) break;
      last = *now;
    }
    if (const char* keep = std::getenv("VELN_XTERM_SHOTS"); keep && *keep) {
      fs::create_directories(keep);
      Shell("convert " + Quote(ppm().string()) + " " +
            Quote((fs::path(keep) / (name_ + "-" + what + ".png")).string()));
    }
    return last;
  }

  // A text cell's dots: row and column from 1.
  static int CellWidth(const Image& img) { return img.width / 80; }
  static int CellHeight(const Image& img) { return img.height / 25; }

 private:
  std::string Shell(const std::string& command) {
    std::string out = (program_.path() / "shell.out").string();
    // An X client that waits for good is ended after ten seconds.
    std::string line =
        "DISPLAY=" + XServer::Get().display() + " timeout 10 " + command + " > " + out;
    (void)std::system(line.c_str());
    return test::Slurp(out);
  }
  fs::path ppm() const { return program_.path() / "shot.ppm"; }
  std::optional<Image> Take() {
    Shell("import -window " + window_ + " -depth 8 " + Quote("ppm:" + ppm().string()) +
          " 2>/dev/null");
    return ReadPpm(ppm());
  }
  std::size_t KeysReceived() {
    std::string log = test::Slurp(program_.path() / "keys.log");
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  }

  Look look_;
  std::string name_;
  test::ScratchDir program_, data_;
  std::string title_;
  std::string window_;
  pid_t pid_ = 0;
};

// The dots of one cell, or of a run of cells of a row.
struct Cells {
  const Image& img;
  int row, first, last;  // columns
  int x0() const { return (first - 1) * Xterm::CellWidth(img); }
  int x1() const { return last * Xterm::CellWidth(img); }
  int y0() const { return (row - 1) * Xterm::CellHeight(img); }
  int y1() const { return row * Xterm::CellHeight(img); }
  // The colour most of the dots have: the background.
  unsigned Background() const {
    std::map<unsigned, int> n;
    for (int y = y0(); y < y1(); ++y)
      for (int x = x0(); x < x1(); ++x) ++n[img.At(x, y)];
    unsigned best = 0;
    int most = -1;
    for (auto [c, k] : n)
      if (k > most) best = c, most = k;
    return best;
  }
  // Dots unlike the background: the text's.
  int Ink() const {
    unsigned bg = Background();
    int n = 0;
    for (int y = y0(); y < y1(); ++y)
      for (int x = x0(); x < x1(); ++x) n += img.At(x, y) != bg;
    return n;
  }
  // A vertical line: one dot column unlike the background over most of the
  // cell's height.
  bool HasVerticalRule() const {
    unsigned bg = Background();
    for (int x = x0(); x < x1(); ++x) {
      int n = 0;
      for (int y = y0(); y < y1(); ++y) n += img.At(x, y) != bg;
      if (n * 10 >= (y1() - y0()) * 8) return true;
    }
    return false;
  }
  bool SameAs(const Image& other) const {
    for (int y = y0(); y < y1(); ++y)
      for (int x = x0(); x < x1(); ++x)
        if (img.At(x, y) != other.At(x, y)) return false;
    return true;
  }
};

std::string Hex(unsigned c) {
  std::ostringstream s;
  s << std::hex << c;
  return s.str();
}

class XtermTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!XServer::Get().why_not().empty()) GTEST_SKIP() << XServer::Get().why_not();
  }
};

// The card view, field editing and the list view on a light and a dark
// xterm: the same dots on both, and each check on both.
TEST_P(XtermTest, TheScreensLookTheSameOnLightAndDarkAndStandOut) {
  int width = GetParam();
  std::map<std::string, Image> shots[2];
  for (bool light : {true, false}) {
    Look look{width, light};
    Xterm t(look, Name(look));
    ASSERT_TRUE(t.Started()) << "no xterm window";
    std::map<std::string, Image>& s = shots[light];
    s["card"] = t.Shot("card");
    t.Key("Return");
    s["field"] = t.Shot("field");
    t.Key("Escape");
    t.Key("l");
    s["list"] = t.Shot("list");
    t.Key("Escape");
    t.Key("t");
    s["export"] = t.Shot("export");
    t.Key("Escape");
    t.Key("q");

    SCOPED_TRACE(Name(look));
    const Image& card = s["card"];
    ASSERT_EQ(card.width, 80 * Xterm::CellWidth(card));
    // The selected card is white behind its text, the others black; the
    // guide lines' text shows.
    EXPECT_NE((Cells{card, 6, 30, 40}.Background()), (Cells{card, 13, 30, 40}.Background()));
    EXPECT_GT((Cells{card, 24, 3, 12}.Ink()), 50) << "the guide's text shows";

    // Choosing a field: the name is highlighted on a card in normal colours.
    const Image& field = s["field"];
    Cells highlighted{field, 4, 12, 18}, name{field, 4, 3, 4}, card_cells{field, 4, 44, 46};
    unsigned highlight = highlighted.Background();
    EXPECT_NE(highlight, card_cells.Background())
        << "the highlighted field against its card: " << Hex(highlight);
    EXPECT_EQ(name.Background(), highlight);
    EXPECT_GT(name.Ink(), 20) << "the highlighted name's text shows";

    // The list's rules at the left edges of columns 1, 19 and 33 and the
    // right edge of column 80 on every list row.
    const Image& list = s["list"];
    for (int r = 3; r <= 23; ++r) {
      for (int c : {1, 19, 33, 80})
        EXPECT_TRUE((Cells{list, r, c, c}.HasVerticalRule())) << "row " << r << ", column " << c;
      EXPECT_FALSE((Cells{list, r, 60, 60}.HasVerticalRule())) << "row " << r << ", column 60";
    }
    // And the guide box's sides.
    for (int r : {24, 25})
      for (int c : {1, 80})
        EXPECT_TRUE((Cells{card, r, c, c}.HasVerticalRule()))
            << "guide row " << r << ", column " << c;
  }
  // The terminal's own colours show nowhere.
  for (const char* screen : {"card", "field", "list", "export"})
    EXPECT_TRUE(shots[0][screen] == shots[1][screen]) << screen << ": light and dark differ";
}

// A message written from column 3 after the search prompt left half of
// "［" in column 2: the row shows exactly as the same message does after a
// fresh start, dot for dot.
TEST_P(XtermTest, AMessageRowShowsAsOnAFreshScreen) {
  int width = GetParam();
  Look look{width, true};
  Image after_search, fresh;
  {
    Xterm t(look, Name(look) + "-after-search");
    ASSERT_TRUE(t.Started());
    t.Shot("start");
    for (const char* k : {"s", "Escape", "t", "1"}) t.Key(k);
    after_search = t.Shot("message-after-search");
    t.Key("x");
    t.Key("q");
  }
  {
    Xterm t(look, Name(look) + "-fresh");
    ASSERT_TRUE(t.Started());
    t.Shot("start");
    for (const char* k : {"t", "1"}) t.Key(k);
    fresh = t.Shot("message-fresh");
    t.Key("x");
    t.Key("q");
  }
  ASSERT_EQ(after_search.width, fresh.width);
  for (int c = 1; c <= 80; ++c)
    EXPECT_TRUE((Cells{after_search, 24, c, c}.SameAs(fresh))) << "row 24, column " << c;
  EXPECT_GT((Cells{fresh, 24, 3, 20}.Ink()), 100) << "the message shows";
}

INSTANTIATE_TEST_SUITE_P(AmbiguousWidth, XtermTest, ::testing::Values(1, 2),
                         [](const auto& param_info) {
                           return "Width" + std::to_string(param_info.param);
                         });

}  // namespace
}  // namespace veln::e2e
