#include "platform/host/host_process.h"

#include "platform/host/config_home.h"
#include "platform/sjis.h"

namespace veln {

std::string DosPathOf(std::string_view host) {
  std::string with_backslashes(host);
  for (char& c : with_backslashes)
    if (c == '/') c = '\\';
  if (auto s = sjis::FromUtf8(with_backslashes)) return *s;
  // Bytes that are no UTF-8 stay as they are; a character that Shift-JIS
  // cannot hold becomes 0xFF, which no Shift-JIS name has, so the name is
  // reported as one that cannot be spelled rather than taken for another.
  std::string out;
  for (std::size_t i = 0; i < with_backslashes.size();) {
    const std::size_t start = i;
    const char32_t c = sjis::NextUtf8(with_backslashes, i);
    if (c == 0xFFFD && i == start + 1) {
      out += with_backslashes[start];
    } else if (auto bytes = sjis::Encode(c)) {
      out += *bytes;
    } else {
      out += '\xFF';
    }
  }
  return out;
}

std::string CommandTailOf(const std::vector<std::string>& args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    auto s = sjis::FromUtf8(args[i]);
    out += s ? *s : args[i];
  }
  return out;
}

std::string ProgramDosPath() { return DosPathOf(ConfigProgramPath()); }

}  // namespace veln
