/*
 * Finds glyph bitmaps in .hex text without building an index first. Sources keep the order they
 * were added in; Find asks them in turn, parses the bits it gets and remembers the outcome, misses
 * included. Adding a source empties that memory, since the new one may hold a code point that had
 * no glyph before. LoadUnifont picks the paths from the environment and adds them in order,
 * stopping at the first that fails.
 */
#include "platform/window/unifont.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace veln::window {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code point of the line that starts at `p`, or nullopt.
std::optional<char32_t> LineCode(std::string_view text, std::size_t p) {
  char32_t code = 0;
  std::size_t i = p;
  for (; i < text.size() && text[i] != ':'; ++i) {
    int d = HexDigit(text[i]);
    // A ninth digit is refused, so the 32-bit value cannot overflow. "0041:" gives 0x41.
    if (d < 0 || i - p >= 8) return std::nullopt;
    code = code * 16 + static_cast<char32_t>(d);
  }
  // No digits before the colon, or no colon before the text ends: not a glyph line.
  if (i == p || i >= text.size()) return std::nullopt;
  return code;
}

std::size_t LineStart(std::string_view text, std::size_t p) {
  while (p > 0 && text[p - 1] != '\n') --p;
  return p;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<Glyph> ParseGlyphBits(std::string_view hex) {
  while (!hex.empty() && (hex.back() == '\r' || hex.back() == ' ')) hex.remove_suffix(1);
  if (hex.size() != 32 && hex.size() != 64) return std::nullopt;
  Glyph g;
  g.width = hex.size() == 32 ? 8 : 16;
  // An 8-dot row is 2 digits and a 16-dot row 4, so 16 rows take 32 or 64 digits.
  std::size_t digits = static_cast<std::size_t>(g.width / 4);
  for (std::size_t y = 0; y < 16; ++y) {
    unsigned row = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      int d = HexDigit(hex[y * digits + k]);
      if (d < 0) return std::nullopt;
      row = row * 16 + static_cast<unsigned>(d);
    }
    // A narrow row moves to the high byte, which puts its leftmost dot in bit 15 as in a wide one:
    // "18" becomes 0x1800.
    g.rows[y] = static_cast<std::uint16_t>(g.width == 8 ? row << 8 : row);
  }
  return g;
}

struct Unifont::Source {
  std::string owned;  // AddText
  // Stays null for text held in owned, so the destructor unmaps just what AddFile mapped.
  void* map = nullptr;
  std::size_t map_size = 0;
  std::string_view text;

  ~Source() {
    if (map) munmap(map, map_size);
  }

  // The bits of code point c, by a binary search over the sorted lines.
  std::optional<std::string_view> Bits(char32_t c) const {
    // The lines left to search start in [lo, hi). lo can pass the end by one when the last line
    // has no newline, which ends the loop.
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
      // The first line that holds a glyph at or after the middle one.
      std::size_t mid = LineStart(text, lo + (hi - lo) / 2);
      std::optional<char32_t> code;
      std::size_t end = mid;
      for (; mid < hi; mid = end + 1) {
        end = text.find('\n', mid);
        if (end == std::string_view::npos) end = text.size();
        code = LineCode(text, mid);
        if (code) break;
      }
      // No glyph line from the middle up to hi, so the search goes on before the middle line, or
      // ends when nothing is left there.
      if (!code) {
        hi = LineStart(text, lo + (hi - lo) / 2);
        if (hi == lo) break;
        continue;
      }
      if (*code == c) {
        std::size_t colon = text.find(':', mid);
        return text.substr(colon + 1, end - colon - 1);
      }
      if (*code < c) {
        lo = end + 1;
      } else {
        hi = mid;
      }
    }
    return std::nullopt;
  }
};

Unifont::Unifont() = default;
Unifont::~Unifont() = default;

bool Unifont::AddFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    int e = errno;
    close(fd);
    errno = st.st_size <= 0 ? EINVAL : e;
    return false;
  }
  void* map = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // close may change errno, so the result of mmap is kept first. The mapping outlives the
  // descriptor.
  int e = errno;
  close(fd);
  if (map == MAP_FAILED) {
    errno = e;
    return false;
  }
  auto s = std::make_unique<Source>();
  s->map = map;
  s->map_size = static_cast<std::size_t>(st.st_size);
  s->text = std::string_view(static_cast<const char*>(map), s->map_size);
  sources_.push_back(std::move(s));
  files_.push_back(path);
  cache_.clear();
  return true;
}

void Unifont::AddText(std::string text) {
  auto s = std::make_unique<Source>();
  s->owned = std::move(text);
  // The view is taken once owned is in its final place: the Source stays put on the heap when its
  // pointer moves into sources_.
  s->text = s->owned;
  sources_.push_back(std::move(s));
  cache_.clear();
}

// The pointer survives further lookups, as the map does not move its elements, but AddFile and
// AddText clear the map and end it.
const Glyph* Unifont::Find(char32_t c) {
  auto it = cache_.find(c);
  if (it == cache_.end()) {
    std::optional<Glyph> g;
    for (const auto& s : sources_) {
      if (auto bits = s->Bits(c)) {
        // Bits that do not parse count as a miss, and the next source is asked.
        g = ParseGlyphBits(*bits);
        if (g) break;
      }
    }
    it = cache_.emplace(c, g).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::vector<std::string> UnifontFiles(const char* setting) {
  std::string list = setting && *setting ? setting : "/usr/share/unifont";
  std::vector<std::string> out;
  std::size_t start = 0;
  // After the last item start is one past the size, which ends the loop. "a::b" gives a, an empty
  // item that is skipped, and b.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    if (IsDirectory(item)) {
      for (const char* name : {"/unifont_jp.hex", "/unifont.hex"})
        if (IsFile(item + name)) out.push_back(item + name);
    } else if (IsFile(item)) {
      out.push_back(item);
    }
  }
  return out;
}

std::optional<std::string> LoadUnifont(Unifont& font) {
  const char* setting = std::getenv("VELN_UNIFONT");
  std::vector<std::string> files = UnifontFiles(setting);
  std::string looked = setting && *setting ? std::string(setting) : "/usr/share/unifont";
  if (files.empty())
    return "no Unifont .hex file in " + looked +
           " (install the unifont package or set VELN_UNIFONT)";
  // Files added before the failing one stay in the font.
  for (const auto& f : files)
    if (!font.AddFile(f)) return f + ": " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace veln::window
