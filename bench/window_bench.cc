// The window's software frame renderer: the time to draw a full 640x400
// frame (the card view, the list view, and the first frame with the
// Unifont files just opened), and how many frames a run of keys costs when
// a frame is drawn only when something changed.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/key_values.h"
#include "platform/window/frame_renderer.h"
#include "platform/window/unifont.h"
#include "shell/startup.h"
#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;
using namespace window;

// The demo book on the headless machine, run through `keys`.
void RunDemo(test::TestProgram& p, std::initializer_list<std::string> keys) {
  for (const auto& f : fs::directory_iterator(fs::path(VELN_SOURCE_DIR) / "demo"))
    fs::copy_file(f.path(), p.data.path() / f.path().filename(),
                  fs::copy_options::overwrite_existing);
  p.Keys(keys).Run();
}

void Frame(benchmark::State& st, std::initializer_list<std::string> keys) {
  Unifont font;
  if (auto e = LoadUnifont(font)) {
    st.SkipWithError(e->c_str());
    return;
  }
  test::TestProgram p;
  RunDemo(p, keys);
  FrameRenderer renderer(font);
  Pixels frame;
  Overlay overlay;
  renderer.Render(p.hm.screen, p.hm.graphics, overlay, frame);  // glyphs looked up once
  for (auto _ : st) {
    renderer.Render(p.hm.screen, p.hm.graphics, overlay, frame);
    benchmark::DoNotOptimize(frame.dots.data());
  }
}

void BM_FrameCardView(benchmark::State& st) { Frame(st, {}); }
BENCHMARK(BM_FrameCardView)->Unit(benchmark::kMicrosecond);

void BM_FrameListView(benchmark::State& st) { Frame(st, {"L"}); }
BENCHMARK(BM_FrameListView)->Unit(benchmark::kMicrosecond);

// The first frame of a run: the font files mapped and every glyph of the
// screen found in them.
void BM_FirstFrame(benchmark::State& st) {
  test::TestProgram p;
  RunDemo(p, {});
  for (auto _ : st) {
    Unifont font;
    if (auto e = LoadUnifont(font)) {
      st.SkipWithError(e->c_str());
      return;
    }
    FrameRenderer renderer(font);
    Pixels frame;
    renderer.Render(p.hm.screen, p.hm.graphics, Overlay{}, frame);
    benchmark::DoNotOptimize(frame.dots.data());
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// Frames drawn for a run of keys, as the window draws them: at each wait
// for a key, when the gate says something changed. Keys that change
// nothing (an arrow at the end of the table) draw nothing.
void BM_FramesPerKey(benchmark::State& st) {
  Unifont font;
  if (auto e = LoadUnifont(font)) {
    st.SkipWithError(e->c_str());
    return;
  }
  FrameRenderer renderer(font);
  Pixels frame;
  std::int64_t frames = 0, keys_pressed = 0;
  for (auto _ : st) {
    st.PauseTiming();
    test::TestProgram p;
    FrameGate gate;
    std::int64_t run_frames = 0;
    p.hm.keyboard.before_key = [&] {
      if (gate.Changed(p.hm.screen, p.hm.graphics, Overlay{})) {
        renderer.Render(p.hm.screen, p.hm.graphics, Overlay{}, frame);
        ++run_frames;
      }
    };
    std::vector<std::string> script;
    for (int i = 0; i < 3; ++i) script.push_back(keys::kUp);  // at the top: nothing moves
    for (int i = 0; i < 10; ++i) script.push_back(keys::kDown);
    script.push_back("L");
    for (int i = 0; i < 10; ++i) script.push_back(keys::kDown);
    script.push_back(keys::kReturn);
    script.push_back(keys::kReturn);  // choose a field
    script.push_back(keys::kReturn);  // edit it
    for (const char* t : {"a", "b", "c"}) script.push_back(t);
    script.push_back(keys::kReturn);
    script.push_back(keys::kEsc);
    for (auto& k : script) p.hm.keyboard.Push(k);
    st.ResumeTiming();
    p.Run();
    frames += run_frames;
    keys_pressed += static_cast<std::int64_t>(script.size());
  }
  st.counters["frames_per_key"] =
      benchmark::Counter(static_cast<double>(frames) / static_cast<double>(keys_pressed));
}
BENCHMARK(BM_FramesPerKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veln
