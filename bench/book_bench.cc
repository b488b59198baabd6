// The address book on the headless machine: loading and saving an index
// file, start-up to the first drawn screen, and one scroll key with its redraw.
#include <benchmark/benchmark.h>

#include "platform/terminal/renderer.h"
#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

// A full file: every field as long as its cell, double-byte text included.
std::string FullIndexFile() {
  CardRows t;
  for (int i = 0; i < kCardCount; ++i)
    for (int f = 0; f < kFieldCount; ++f) {
      std::string text = Sj("東京都架空区見本町") + std::to_string(i);
      text.resize(static_cast<std::size_t>(kFieldWidth[static_cast<std::size_t>(f)]), 'x');
      t[static_cast<std::size_t>(i)][static_cast<std::size_t>(f)] = text;
    }
  return FormatIndexFile(t);
}

void BM_LoadAndSaveFullIndexFile(benchmark::State& st) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", FullIndexFile());
  p.state.DataDirectory = "D:\\";
  SetIndexFilePath(p.state, 0);
  for (auto _ : st) {
    LoadIndexFile(p.state, p.state.files());
    SaveIndexFile(p.state, p.state.files());
  }
}
BENCHMARK(BM_LoadAndSaveFullIndexFile)->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstScreen(benchmark::State& st) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", FullIndexFile());
  for (auto _ : st) {
    State s(p.hm.machine());
    try {
      RunVeln(s);  // stops at the first key it waits for
    } catch (const ScriptEnded&) {
    }
  }
}
BENCHMARK(BM_StartUpToFirstScreen)->Unit(benchmark::kMicrosecond);

// The terminal's first frame of that screen, by a renderer that has drawn
// nothing yet: what the first screen costs beyond the start-up itself.
void BM_FirstFrameOnTheTerminal(benchmark::State& st) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", FullIndexFile());
  {
    State s(p.hm.machine());
    try {
      RunVeln(s);
    } catch (const ScriptEnded&) {
    }
  }
  std::size_t bytes = 0;
  for (auto _ : st) {
    terminal::Renderer renderer(terminal::RenderOptions{1, terminal::Charset::kUtf8, true});
    std::string out = renderer.Render(p.hm.screen, p.hm.graphics);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FirstFrameOnTheTerminal)->Unit(benchmark::kMicrosecond);


void BM_ScrollKey(benchmark::State& st) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", FullIndexFile());
  constexpr int kKeys = 2000;
  for (auto _ : st) {
    st.PauseTiming();
    State s(p.hm.machine());
    for (int i = 0; i < kKeys; ++i) p.hm.keyboard.Push(i % 8 < 4 ? keys::kDown : keys::kUp);
    st.ResumeTiming();
    try {
      RunVeln(s);
    } catch (const ScriptEnded&) {
    }
  }
  st.SetItemsProcessed(st.iterations() * kKeys);
}
BENCHMARK(BM_ScrollKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veln
