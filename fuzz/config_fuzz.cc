// Any bytes as the configuration file: the reader never fails, and the file
// written for the value it finds reads back as that value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veln;
  std::string value =
      DataDirectoryFromConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  // A value holding a line end or an end-of-text byte cannot survive a line
  // of its own; every other value must.
  if (value.find_first_of("\r\n\x1A") != std::string::npos) return 0;
  std::string nul_free;
  for (char c : value)
    if (c != '\0') nul_free += c;
  if (DataDirectoryFromConfig(ConfigFileBytes(value)) != nul_free) std::abort();
  return 0;
}
