// The search over nine full index files, and the normal form alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/headless/headless.h"
#include "platform/sjis.h"
#include "search/normal_form.h"
#include "search/search.h"
#include "shell/startup.h"
#include "store/index_file.h"

namespace veln {
namespace {

namespace fs = std::filesystem;

// A field filled to exactly `width` bytes from a mix of kana (with and
// without marks), kanji, numerals, full-width and half-width letters.
std::string FullField(std::size_t width, std::size_t seed) {
  const std::string& mix =
      sjis::Lit("山田がっこうパンダ東京都千代田区一丁目２番ＡＢｃヴｶﾞｯｺｳabc-123ー");
  std::string out;
  std::size_t i = (seed * 7) % mix.size();
  while (!sjis::IsCharBoundary(mix, i)) --i;
  while (out.size() < width) {
    std::size_t n = sjis::CharBytes(mix, i);
    if (out.size() + n > width) {
      out += 'x';
      continue;
    }
    out.append(mix, i, n);
    i += n;
    if (i >= mix.size()) i = 0;
  }
  return out;
}

CardRows FullTable(int file) {
  CardRows t{};
  for (int c = 0; c < kCardCount; ++c)
    for (int f = 0; f < kFieldCount; ++f)
      t[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] =
          FullField(static_cast<std::size_t>(kFieldWidth[static_cast<std::size_t>(f)]),
                    static_cast<std::size_t>(file * 1000 + c * 6 + f));
  return t;
}

// Saves go nowhere, so that a run measures the search and its loads.
class NoSaveFiles : public HostFiles {
 public:
  using HostFiles::HostFiles;
  void Replace(std::string_view, std::string_view, const ReplaceOptions&) override {}
};

struct Bench {
  explicit Bench(bool real_save)
      : dir(MakeDir()),
        hm({{'D', dir}}),
        no_save([this](char d) -> std::optional<fs::path> {
          if (d == 'D') return dir;
          return std::nullopt;
        }),
        s(Machine{hm.screen, hm.graphics, hm.keyboard,
                  real_save ? static_cast<Files&>(hm.files) : no_save, hm.process, hm.ports,
                  hm.kanji, hm.bell}) {
    for (int i = 0; i < kIndexFileCount; ++i) {
      std::ofstream out(dir / std::string(IndexFileNames()[static_cast<std::size_t>(i)]),
                        std::ios::binary);
      out << FormatIndexFile(FullTable(i));
    }
    ConnectViews(s);
    s.DataDirectory = "D:\\";
    SetIndexFilePath(s, 0);
    LoadIndexFile(s, s.files());
    s.SearchString = sjis::Lit("見つからない文字列");
  }
  ~Bench() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static fs::path MakeDir() {
    std::string tmpl = (fs::temp_directory_path() / "veln-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }
  void Search() {
    hm.keyboard.Push("\r");  // take the offered string
    hm.keyboard.Push("x");   // the key after the end message
    SearchCards(s);
  }

  fs::path dir;
  HeadlessMachine hm;
  NoSaveFiles no_save;
  State s;
};

// S, RETURN, nine files loaded and every field compared, no hit, the
// current file loaded again: the whole search but the save.
void BM_SearchNineFullFiles(benchmark::State& st) {
  Bench b(false);
  for (auto _ : st) b.Search();
  if (b.s.CurrentIndex != 0 || b.hm.bell.rings == 0)
    st.SkipWithError("the search did not run to its end");
}
BENCHMARK(BM_SearchNineFullFiles)->Unit(benchmark::kMicrosecond);

// The same with the save of the current file that starts every search
// (written to a temporary file, flushed to disk and renamed).
void BM_SearchNineFullFilesWithSave(benchmark::State& st) {
  Bench b(true);
  for (auto _ : st) b.Search();
}
BENCHMARK(BM_SearchNineFullFilesWithSave)->Unit(benchmark::kMicrosecond);

// The normal form of every field of nine full files and the match test.
void BM_NormalFormAndMatch(benchmark::State& st) {
  std::vector<std::string> fields;
  std::size_t bytes = 0;
  for (int i = 0; i < kIndexFileCount; ++i) {
    CardRows t = FullTable(i);
    for (int c = 0; c < kCardCount; ++c)
      for (const auto& f : t[static_cast<std::size_t>(c)]) {
        bytes += f.size();
        fields.push_back(f);
      }
  }
  SearchPairs pairs;
  pairs.Fill();
  std::string key = NormalForm(pairs, sjis::Lit("見つからない文字列"));
  std::string buffer;
  buffer.reserve(256);
  for (auto _ : st) {
    int hits = 0;
    for (const auto& f : fields) {
      buffer.clear();
      AppendNormalForm(pairs, f, buffer);
      hits += NormalFormContains(buffer, key);
    }
    benchmark::DoNotOptimize(hits);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) *
                       static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NormalFormAndMatch)->Unit(benchmark::kMicrosecond);

// Filling the pair table, once per search.
void BM_FillSearchPairs(benchmark::State& st) {
  SearchPairs pairs;
  for (auto _ : st) {
    pairs.Fill();
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(BM_FillSearchPairs);

// The loads alone: the nine index files and the current one again.
void BM_TenLoads(benchmark::State& st) {
  Bench b(false);
  for (auto _ : st) {
    for (int i = 0; i < kIndexFileCount; ++i) {
      SetIndexFilePath(b.s, i);
      LoadIndexFile(b.s, b.s.files());
    }
    SetIndexFilePath(b.s, 0);
    LoadIndexFile(b.s, b.s.files());
  }
}
BENCHMARK(BM_TenLoads)->Unit(benchmark::kMicrosecond);

// The copy of the table a search keeps, to put back if a reload fails.
void BM_CopyTable(benchmark::State& st) {
  Bench b(false);
  for (auto _ : st) {
    CardRows copy = b.s.CardTable;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyTable)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veln
