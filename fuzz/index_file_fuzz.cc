// Any bytes as an index file: load, save and load again gives the same
// table; save, load and save again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/index_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veln;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto cards = ParseIndexFile(bytes);
  CardRows table;
  std::copy(cards.begin(), cards.end(), table.begin());
  std::string saved = FormatIndexFile(table);
  auto again = ParseIndexFile(saved);
  for (int i = 0; i < kCardCount; ++i)
    if (again[static_cast<std::size_t>(i)] != cards[static_cast<std::size_t>(i)]) std::abort();
  CardRows table2;
  std::copy(again.begin(), again.end(), table2.begin());
  if (FormatIndexFile(table2) != saved) std::abort();
  return 0;
}
