// Bad input at two sizes, 1 MB and 16 MB. The cipher reads its file whole:
// its bytes per second stay the same, the time linear in the bytes. Index
// and configuration files are read only as far as they count: their time
// stays the same at both sizes, and a 1 GiB index file starts as fast.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <random>

#include "crypt/encrypted_files.h"
#include "platform/sjis.h"
#include "screen/key_reader.h"
#include "store/config.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::TestProgram;

enum Shape { kOneLine, kNoLineEnds, kNuls, kGarbage, kDoubleByte, kLfCr };

std::string Bytes(Shape shape, std::size_t n) {
  switch (shape) {
    case kOneLine:
      return std::string(n, 'A') + "\r\n";
    case kNoLineEnds:
      return std::string(n, 'x');
    case kNuls:
      return std::string(n, '\0');
    case kGarbage: {
      std::mt19937 rng(7);
      std::string out(n, '\0');
      for (auto& c : out) {
        c = static_cast<char>(rng());
        if (c == '\x1A') c = 'z';
      }
      return out;
    }
    case kDoubleByte: {
      std::string out;
      while (out.size() < n) out += "\x95\x5C";  // a character whose trail byte is 0x5C
      return out;
    }
    case kLfCr: {
      std::string out;
      while (out.size() < n) out += "\n\r";
      return out;
    }
  }
  return {};
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (Shape s : {kOneLine, kNoLineEnds, kNuls, kGarbage, kDoubleByte, kLfCr})
    for (long mb : {1, 16}) b->Args({s, mb});
  b->Unit(benchmark::kMillisecond);
}

// The reader of the index file alone.
void BM_ParseBadIndexFile(benchmark::State& st) {
  const std::string bytes =
      Bytes(static_cast<Shape>(st.range(0)), static_cast<std::size_t>(st.range(1)) << 20);
  for (auto _ : st) benchmark::DoNotOptimize(ParseIndexFile(bytes));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseBadIndexFile)->Apply(Sizes);

// The whole program: start-up loads and draws the file, the list view, the
// field editor on the first field, then Q saves it.
void BM_StartEditAndQuitOnBadIndexFile(benchmark::State& st) {
  const std::string bytes =
      Bytes(static_cast<Shape>(st.range(0)), static_cast<std::size_t>(st.range(1)) << 20);
  TestProgram p;
  for (auto _ : st) {
    st.PauseTiming();
    p.WriteData("ADRS_J2.DAT", bytes);
    State s(p.hm.machine());
    p.Keys({"l", keys::kEsc, keys::kReturn, keys::kReturn, keys::kEsc, keys::kEsc, "q"});
    st.ResumeTiming();
    RunVeln(s);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK(BM_StartEditAndQuitOnBadIndexFile)->Apply(Sizes)->Iterations(3);

// Start-up on an index file of 1 GiB (sparse: it takes no room on the
// disk), then Q: only the first MiB is read.
void BM_StartOnAOneGibibyteIndexFile(benchmark::State& st) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  if (truncate(p.DataPath("ADRS_J2.DAT").c_str(), off_t{1} << 30) != 0) {
    st.SkipWithError("cannot make the file");
    return;
  }
  for (auto _ : st) {
    State s(p.hm.machine());
    p.Keys({"q"});
    RunVeln(s);
  }
}
BENCHMARK(BM_StartOnAOneGibibyteIndexFile)->Unit(benchmark::kMillisecond);

void BM_ConfigWithALongLine(benchmark::State& st) {
  const std::string bytes =
      "[Veln_T]\r\nDATA=" +
      Bytes(static_cast<Shape>(st.range(0)), static_cast<std::size_t>(st.range(1)) << 20);
  for (auto _ : st) benchmark::DoNotOptimize(DataDirectoryFromConfig(bytes));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK(BM_ConfigWithALongLine)->Apply(Sizes);

void BM_DecipherLongFile(benchmark::State& st) {
  const std::string plain =
      Bytes(static_cast<Shape>(st.range(0)), static_cast<std::size_t>(st.range(1)) << 20);
  const std::string coded = EncipherIndexFile(plain, "12", 12.0f);
  for (auto _ : st) benchmark::DoNotOptimize(DecipherIndexFile(coded, "12", 12.0f));
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * coded.size()));
}
BENCHMARK(BM_DecipherLongFile)->Apply(Sizes);

}  // namespace
}  // namespace veln
