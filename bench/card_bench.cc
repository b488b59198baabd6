// veln-card over nine full index files (576 cards, every field as long as
// its cell): the export to vCard and CSV, the import of that export into an
// empty data directory (read, plan, write the nine files), and the whole
// program for both directions.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "interchange/book.h"
#include "interchange/csv.h"
#include "interchange/import.h"
#include "interchange/vcard.h"
#include "platform/sjis.h"
#include "store/index_file.h"
#include "support/test_program.h"

namespace veln::card {
namespace {

namespace fs = std::filesystem;

// Builds a field of exactly `width` bytes: the seed's digits first, then whole characters of
// `mix`, begun at a place that depends on the seed. The digits are not cut, so `width` must be at
// least their number (up to four for the seeds of FullBook).
std::string Field(std::size_t width, std::size_t seed) {
  // The comma, semicolon and backslash need escaping in vCard text, and the comma needs quoting in
  // CSV, so fields that reach them exercise those paths too.
  const std::string& mix =
      sjis::Lit("山田がっこうパンダ東京都千代田区一丁目２番ＡＢｃｶﾞｯｺｳabc-123,;\\");
  std::string out = std::to_string(seed);
  // The start may fall on the trail byte of a double-byte character; stepping back to its lead
  // byte keeps the text valid Shift JIS.
  std::size_t i = (seed * 7) % mix.size();
  while (!sjis::IsCharBoundary(mix, i)) --i;
  while (out.size() < width) {
    std::size_t n = sjis::CharBytes(mix, i);
    // A double-byte character with one byte of room left would be split, so an 'x' fills the last
    // byte instead.
    if (out.size() + n > width) {
      out += 'x';
      continue;
    }
    out.append(mix, i, n);
    // Only whole characters are taken, so `i + n` reaches the size of `mix` exactly and wraps to
    // 0.
    i = (i + n) % mix.size();
  }
  return out;
}

// The seed is different for each field: file 2, card 13, field 4 gives 2134. No two fields are
// therefore alike.
BookCards FullBook() {
  BookCards book;
  for (std::size_t n = 0; n < kIndexCount; ++n)
    for (std::size_t k = 0; k < kCardCount; ++k)
      for (std::size_t f = 0; f < kFieldCount; ++f)
        book[n][k][f] = Field(static_cast<std::size_t>(kFieldWidth[f]), n * 1000 + k * 10 + f);
  return book;
}

// Flattens the book in file order, each card with the number of its file. The export benchmarks
// call it inside the timed loop, so the conversion to contacts counts in their time.
std::vector<ExportedCard> Exported(const BookCards& book) {
  std::vector<ExportedCard> cards;
  for (int n = 0; n < kIndexCount; ++n)
    for (const auto& c : book[static_cast<std::size_t>(n)]) cards.push_back({n, ContactOfCard(c)});
  return cards;
}

void BM_ExportVcard(benchmark::State& st) {
  const BookCards book = FullBook();
  for (auto _ : st) {
    auto out = FormatVcards(Exported(book), VcardVersion::k30);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ExportVcard)->Unit(benchmark::kMicrosecond);

void BM_ExportCsv(benchmark::State& st) {
  const BookCards book = FullBook();
  for (auto _ : st) {
    auto out = FormatCsv(Exported(book));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMicrosecond);

void BM_ImportVcardAndPlan(benchmark::State& st) {
  // Made once, before the loop: only the reading and the planning are timed.
  const std::string vcf = FormatVcards(Exported(FullBook()), VcardVersion::k30);
  const BookCards empty;
  for (auto _ : st) {
    auto contacts = ReadVcards(vcf, "book.vcf");
    auto plan = PlanImport(empty, contacts, OnProblem::kStop);
    benchmark::DoNotOptimize(plan);
  }
  st.counters["bytes"] = static_cast<double>(vcf.size());
}
BENCHMARK(BM_ImportVcardAndPlan)->Unit(benchmark::kMicrosecond);

// The commands go through the shell; the quotes keep a path with spaces one argument.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The program, as a user runs it: export the full book, import it into an
// empty directory (which writes all nine files).
void BM_ProgramRoundTrip(benchmark::State& st) {
  veln::test::ScratchDir book, work;
  const BookCards full = FullBook();
  CardRows rows;
  for (int n = 0; n < kIndexCount; ++n) {
    for (int k = 0; k < kCardCount; ++k)
      rows[static_cast<std::size_t>(k)] =
          full[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
    veln::test::Spit(book.path() / std::string(IndexFileNames()[static_cast<std::size_t>(n)]),
                     FormatIndexFile(rows));
  }
  const std::string exe = Quote(VELN_CARD_BINARY);
  const std::string exp =
      exe + " export --data " + Quote(book.path()) + " -o " + Quote(work.path() / "b.vcf");
  for (auto _ : st) {
    // A fresh directory for each pass, or the import would meet the cards of the pass before. Its
    // making is inside the timed loop.
    fs::remove_all(work.path() / "d");
    fs::create_directory(work.path() / "d");
    const std::string imp = exe + " import " + Quote(work.path() / "b.vcf") + " --data " +
                            Quote(work.path() / "d") + " >/dev/null";
    // The export must come first, since the import reads its b.vcf; if it fails, the import is not
    // run.
    if (std::system(exp.c_str()) != 0 || std::system(imp.c_str()) != 0)
      st.SkipWithError("veln-card failed");
  }
}
BENCHMARK(BM_ProgramRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veln::card
