// Any bytes as an encrypted index file, under a fixed password: the reader
// never fails on them, a file that passes both checks is exactly the
// enciphering of what it gives back, and enciphering then deciphering any
// plain bytes gives them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypt/encrypted_files.h"
#include "crypt/key_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veln;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string password = "12ab";
  const float seed = *SeedValue(password);

  Deciphered d = DecipherIndexFile(bytes, password, seed);
  if (d.fault == DecipherFault::kNone) {
    if (EncipherIndexFile(d.plain, password, seed) != bytes) std::abort();
  } else if (!d.plain.empty()) {
    std::abort();
  }
  Deciphered round = DecipherIndexFile(EncipherIndexFile(bytes, password, seed), password, seed);
  if (round.fault != DecipherFault::kNone || round.plain != bytes) std::abort();
  // Another password never passes unless it is a prefix with the same number.
  if (DecipherIndexFile(EncipherIndexFile(bytes, password, seed), "13ab", *SeedValue("13ab"))
          .fault != DecipherFault::kPassword)
    std::abort();
  return 0;
}
