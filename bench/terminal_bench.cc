// The terminal console measured in a pseudo-terminal, side by side with
// abook (a curses address book from Debian) on a small book of its own:
// time to the first complete screen, bytes for a highlight move over two
// rows, bytes for a full repaint, peak memory, the bytes of each common
// key on a full book (BM_TerminalKey; VELN_BENCH_SCREENS=DIR keeps the
// screens before and after and the bytes), and how close each change
// comes to the least a terminal must be sent for it. Run it with
// bench/terminal_vs_abook.sh, which installs abook where it is missing.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/vt_screen.h"
#include "platform/sjis.h"
#include "platform/terminal/renderer.h"

namespace {

using namespace veln::e2e;
using std::chrono::steady_clock;

enum Kind { kVeln, kVelnSilentTerminal, kAbook };

std::string VelnBook() {
  auto sj = [](const char* utf8) { return *sjis::FromUtf8(utf8); };
  const char* cards[][6] = {
      {"山田太郎", "03-1234-5678", "03-1234-5679", "100-0001", "東京都千代田区千代田1-1", "友人"},
      {"鈴木花子", "06-9876-5432", "", "530-0001", "大阪府大阪市北区梅田1-1", ""},
      {"田中一郎", "011-111-2222", "", "060-0001", "北海道札幌市中央区北1条西1", "仕事"},
  };
  std::string file;
  for (int i = 0; i < 64; ++i)
    for (int f = 0; f < 6; ++f) file += (i < 3 ? sj(cards[i][f]) : std::string()) + "\r\n";
  return file;
}

const char* kAbookBook =
    "[format]\nprogram=abook\nversion=0.6.1\n\n"
    "[0]\nname=Yamada Taro\nemail=taro@example.com\nphone=03-1234-5678\n\n"
    "[1]\nname=Suzuki Hanako\nemail=hanako@example.com\nphone=06-9876-5432\n\n"
    "[2]\nname=Tanaka Ichiro\nemail=ichiro@example.com\nphone=011-111-2222\n";

// 64 cards, every one filled in: for moves that scroll.
std::string VelnFullBook() {
  const char* family[] = {"山田", "鈴木", "田中", "佐藤", "高橋", "伊藤", "渡辺", "中村"};
  const char* given[] = {"太郎", "花子", "一郎", "次郎", "洋子", "健一", "美咲", "大輔"};
  const char* city[] = {"東京都千代田区", "大阪府大阪市北区", "北海道札幌市中央区",
                        "愛知県名古屋市中区", "福岡県福岡市博多区", "京都府京都市下京区",
                        "宮城県仙台市青葉区", "広島県広島市中区"};
  std::string file;
  for (int i = 0; i < 64; ++i) {
    std::string n = std::to_string(i + 1);
    const std::string fields[6] = {std::string(family[i % 8]) + given[(i / 8) % 8],
                                   "03-12" + std::string(n.size() < 2 ? "0" : "") + n + "-5678",
                                   i % 3 ? "" : "03-9876-54" + std::string(n.size() < 2 ? "0" : "") + n,
                                   "100-00" + std::string(n.size() < 2 ? "0" : "") + n,
                                   std::string(city[i % 8]) + n + "-1",
                                   i % 2 ? "友人" : "仕事"};
    for (const auto& f : fields) file += *sjis::FromUtf8(f) + "\r\n";
  }
  return file;
}

std::string AbookFullBook() {
  const char* family[] = {"Yamada", "Suzuki", "Tanaka", "Sato", "Takahashi", "Ito", "Watanabe", "Nakamura"};
  const char* given[] = {"Taro", "Hanako", "Ichiro", "Jiro", "Yoko", "Kenichi", "Misaki", "Daisuke"};
  std::string file = "[format]\nprogram=abook\nversion=0.6.1\n\n";
  for (int i = 0; i < 64; ++i) {
    std::string n = std::to_string(i + 1);
    file += "[" + std::to_string(i) + "]\nname=" + family[i % 8] + " " + given[(i / 8) % 8] +
            "\nemail=" + given[(i / 8) % 8] + n + "@example.com\nphone=03-1234-" + n +
            "\naddress=" + n + " Chiyoda, Tokyo\n\n";
  }
  return file;
}

std::unique_ptr<VelnTerminal> Make(Kind kind, bool full = false) {
  Options o;
  o.backend = Options::Backend::kPty;
  if (kind == kVelnSilentTerminal) o.answer_probe = false;
  if (kind == kAbook) {
    o.binary = "/usr/bin/abook";
    o.write_config = false;
  }
  auto t = std::make_unique<VelnTerminal>(o);
  if (kind == kAbook) {
    std::ofstream(t->ScratchDir() / "addressbook") << (full ? AbookFullBook() : kAbookBook);
    std::ofstream(t->ScratchDir() / "abookrc") << "";
  } else {
    t->WriteData("ADRS_J2.DAT", full ? VelnFullBook() : VelnBook());
  }
  return t;
}

void Start(VelnTerminal& t, Kind kind) {
  if (kind == kAbook) {
    t.Start({"--datafile", (t.ScratchDir() / "addressbook").string(), "--config",
             (t.ScratchDir() / "abookrc").string()});
  } else {
    t.Start();
  }
}

bool Complete(VelnTerminal& t, Kind kind) {
  const VtScreen& vt = t.Vt();
  if (kind == kAbook)
    return (vt.Text().find("Tanaka Ichiro") != std::string::npos ||
            vt.Text().find("Tanaka Taro") != std::string::npos) &&
           vt.Row(24).find("─") != std::string::npos;
  return vt.Text().find("Q:終了") != std::string::npos &&
         (vt.Text().find("田中一郎") != std::string::npos ||
          vt.Text().find("田中太郎") != std::string::npos);
}

long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The least a terminal must be sent to go from one screen to the other:
// the glyphs of the changed cells, one cursor move per run of them, and
// one colour change wherever the colour changes.
std::size_t MinimumBytes(const VtScreen& before, const VtScreen& after) {
  auto same_attr = [](const VtCell& a, const VtCell& b) {
    return a.fg == b.fg && a.bg == b.bg && a.reverse == b.reverse && a.underline == b.underline &&
           a.overline == b.overline && a.bright == b.bright;
  };
  auto sgr = [](const VtCell& from, const VtCell& to) {
    std::size_t n = 3;  // ESC [ ... m
    int params = 0;
    auto add = [&](std::size_t len) { n += len + (params++ ? 1 : 0); };
    if (from.reverse != to.reverse) add(to.reverse ? 1 : 2);
    if (from.underline != to.underline) add(to.underline ? 1 : 2);
    if (from.overline != to.overline) add(2);
    if (from.fg != to.fg || from.bright != to.bright) add(2);
    if (from.bg != to.bg) add(2);
    return n;
  };
  std::size_t total = 0;
  VtCell pen;  // the default colours
  for (int r = 1; r <= after.rows(); ++r) {
    for (int c = 1; c <= after.columns();) {
      auto changed = [&](int col) {
        const VtCell& a = before.At(r, col);
        const VtCell& b = after.At(r, col);
        return a.ch != b.ch || !same_attr(a, b);
      };
      if (!changed(c)) {
        ++c;
        continue;
      }
      total += 4 + std::to_string(r).size() + std::to_string(c).size();  // ESC [ r ; c H
      while (c <= after.columns() && changed(c)) {
        const VtCell& b = after.At(r, c);
        if (!b.ch.empty()) {
          if (!same_attr(pen, b)) total += sgr(pen, b);
          pen = b;
        }
        total += b.ch.size();
        ++c;
      }
    }
  }
  return total;
}

const char* Name(Kind k) {
  return k == kAbook ? "abook" : k == kVeln ? "veln" : "veln, probe unanswered";
}

double FirstScreenMs(Kind kind) {
  auto t = Make(kind);
  auto start = steady_clock::now();
  Start(*t, kind);
  if (!t->WaitUntil([&] { return Complete(*t, kind); })) return -1;
  return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Start to first complete screen. The two programs take turns, so that a
// change in the machine's load falls on both alike; the medians are reported.
void BM_TerminalFirstScreen(benchmark::State& state) {
  const int kRuns = 40;
  std::vector<double> veln, abook;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      veln.push_back(FirstScreenMs(kVeln));
      abook.push_back(FirstScreenMs(kAbook));
    }
  }
  state.counters["veln_ms"] = Median(veln);
  state.counters["abook_ms"] = Median(abook);
  state.counters["veln_over_abook"] = Median(veln) / Median(abook);
  state.SetLabel("medians of 40 runs each, interleaved");
}
BENCHMARK(BM_TerminalFirstScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

// A terminal that never answers the width probe: the first screen waits for
// the probe's time-out, and no longer.
void BM_TerminalFirstScreenProbeUnanswered(benchmark::State& state) {
  std::vector<double> runs;
  for (auto _ : state)
    for (int i = 0; i < 5; ++i) runs.push_back(FirstScreenMs(kVelnSilentTerminal));
  state.counters["veln_ms"] = Median(runs);
}
BENCHMARK(BM_TerminalFirstScreenProbeUnanswered)->Iterations(1)->Unit(benchmark::kMillisecond);

// Bytes for one key, against the least it could have cost.
void Change(benchmark::State& state, Kind kind, const std::function<void(VelnTerminal&)>& act,
            bool from_blank, const std::string& first_keys = "") {
  for (auto _ : state) {
    auto t = Make(kind);
    Start(*t, kind);
    if (!t->WaitUntil([&] { return Complete(*t, kind); })) {
      state.SkipWithError("no first screen");
      return;
    }
    if (!first_keys.empty()) t->Type(first_keys);
    t->Settle();
    VtScreen before = from_blank ? VtScreen(25, 80) : t->Vt();
    std::size_t mark = t->OutputSize();
    act(*t);
    t->Settle();
    std::size_t bytes = t->OutputSize() - mark;
    std::size_t minimum = MinimumBytes(before, t->Vt());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["minimum"] = static_cast<double>(minimum);
    state.counters["ratio"] =
        minimum ? static_cast<double>(bytes) / static_cast<double>(minimum) : 0;
    state.counters["peak_kB"] = static_cast<double>(PeakKb(t->ProgramPid()));
  }
}

void BM_TerminalHighlightMove(benchmark::State& state) {
  Kind kind = static_cast<Kind>(state.range(0));
  state.SetLabel(std::string(Name(kind)) +
                 (kind == kAbook ? ": next entry" : ": next card (two frames)"));
  Change(
      state, kind, [](VelnTerminal& t) { t.Key("Down"); }, false);
}
BENCHMARK(BM_TerminalHighlightMove)->Arg(kVeln)->Arg(kAbook)->Iterations(1);

// The list view's cursor moved over two rows, as abook's is: L, then the
// measured Down. (Where the list view is not built yet, L does nothing and
// this measures the card view's Down again.)
void BM_TerminalListCursorMove(benchmark::State& state) {
  state.SetLabel("veln: L, then the next line");
  Change(
      state, kVeln, [](VelnTerminal& t) { t.Key("Down"); }, false, "l");
}
BENCHMARK(BM_TerminalListCursorMove)->Iterations(1);

// The bytes of one key on a full book, after the keys that lead to it,
// against the least the change could cost, and how long they take to
// send at 9600 baud (ten bits a byte).
struct Move {
  const char* label;
  std::vector<std::string> veln_before;  // tmux key names or text
  std::vector<std::string> abook_before;
  std::string key;                       // the measured key
  bool abook = true;                     // abook has a comparable move
};

const Move kMoves[] = {
    {"card view: next card", {}, {}, "Down"},
    {"card view: the cards scroll", {"Down", "Down"}, {}, "Down", false},
    {"list view: next line", {"l"}, {}, "Down"},
    {"list view: the list scrolls", {"l", "*25 Down"}, {"*40 Down"}, "Down"},
    {"typing a letter into a field", {"Enter", "Enter"}, {"Enter", "1"}, "a"},
};

void PressAll(VelnTerminal& t, const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    if (k.rfind("*", 0) == 0) {
      std::size_t space = k.find(' ');
      int n = std::stoi(k.substr(1, space - 1));
      for (int i = 0; i < n; ++i) {
        t.Key(k.substr(space + 1));
        t.Settle(std::chrono::milliseconds(20));
      }
    } else {
      t.Key(k);
      t.Settle(std::chrono::milliseconds(50));
    }
  }
}

void BM_TerminalKey(benchmark::State& state) {
  const Move& move = kMoves[state.range(0)];
  Kind kind = static_cast<Kind>(state.range(1));
  state.SetLabel(std::string(Name(kind)) + ": " + move.label);
  if (kind == kAbook && !move.abook) {
    state.SkipWithError("abook has no such move");
    return;
  }
  for (auto _ : state) {
    auto t = Make(kind, true);
    Start(*t, kind);
    if (!t->WaitUntil([&] { return Complete(*t, kind); })) {
      state.SkipWithError("no first screen");
      return;
    }
    t->Settle();
    PressAll(*t, kind == kAbook ? move.abook_before : move.veln_before);
    t->Settle();
    VtScreen before = t->Vt();
    std::size_t mark = t->OutputSize();
    t->Key(move.key);
    t->Settle();
    std::size_t bytes = t->OutputSize() - mark;
    std::size_t minimum = MinimumBytes(before, t->Vt());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["minimum"] = static_cast<double>(minimum);
    state.counters["ratio"] =
        minimum ? static_cast<double>(bytes) / static_cast<double>(minimum) : 0;
    state.counters["ms_at_9600"] = static_cast<double>(bytes) * 10 / 9600 * 1000;
    if (const char* dump = std::getenv("VELN_BENCH_SCREENS")) {
      std::ofstream out(std::string(dump) + "/" + Name(kind) + "-" +
                        std::to_string(state.range(0)) + ".txt");
      out << before.Text() << "\n----\n" << t->Vt().Text() << "\n----\n" << t->OutputSince(mark);
    }
  }
}
BENCHMARK(BM_TerminalKey)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {kVeln, kAbook}})
    ->Iterations(1);

void BM_TerminalFullRepaint(benchmark::State& state) {
  Kind kind = static_cast<Kind>(state.range(0));
  state.SetLabel(std::string(Name(kind)) + ": SIGWINCH");
  Change(
      state, kind, [](VelnTerminal& t) { kill(t.ProgramPid(), SIGWINCH); }, true);
}
BENCHMARK(BM_TerminalFullRepaint)->Arg(kVeln)->Arg(kAbook)->Iterations(1);

// The renderer alone, on screens the address book draws: a list cursor
// moved over two rows, one cell, one row.
void RendererChange(benchmark::State& state, const std::function<void(veln::TextScreen&)>& change) {
  using namespace veln;
  TextScreen screen;
  GraphicsPlane graphics;
  auto sj = [](const char* utf8) { return *sjis::FromUtf8(utf8); };
  for (int r = 3; r <= 23; ++r) {
    screen.SetColour(r == 5 ? 0 : 7, r == 5 ? 6 : 0);
    screen.Locate(r, 1);
    screen.Write(sjis::Fit(std::to_string(r - 2) + " " + sj("山田太郎") + "    03-1234-5678  " +
                               sj("東京都千代田区千代田1-1"),
                           80));
  }
  terminal::Renderer renderer;
  VtScreen vt(25, 80);
  std::size_t bytes = 0, minimum = 0;
  for (auto _ : state) {
    terminal::Renderer r;
    TextScreen s = screen;
    VtScreen v(25, 80);
    v.Feed(r.Render(s, graphics));
    VtScreen before = v;
    change(s);
    std::string out = r.Render(s, graphics);
    v.Feed(out);
    bytes = out.size();
    minimum = MinimumBytes(before, v);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["minimum"] = static_cast<double>(minimum);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(minimum);
}

void BM_TerminalRendererListCursorMove(benchmark::State& state) {
  RendererChange(state, [](veln::TextScreen& s) {
    for (int r : {5, 6}) {
      std::string row = s.RowBytes(r);
      s.SetColour(r == 6 ? 0 : 7, r == 6 ? 6 : 0);
      s.Locate(r, 1);
      s.Write(row);
    }
  });
}
BENCHMARK(BM_TerminalRendererListCursorMove);

void BM_TerminalRendererOneCell(benchmark::State& state) {
  RendererChange(state, [](veln::TextScreen& s) {
    s.Locate(10, 40);
    s.Write("X");
  });
}
BENCHMARK(BM_TerminalRendererOneCell);

void BM_TerminalRendererOneRow(benchmark::State& state) {
  RendererChange(state, [](veln::TextScreen& s) {
    s.SetColour(7, 0);
    s.Locate(12, 1);
    s.Write(std::string(80, '='));
  });
}
BENCHMARK(BM_TerminalRendererOneRow);

}  // namespace
