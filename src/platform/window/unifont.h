// Bitmap glyphs from GNU Unifont's .hex files, read at run time.
//
// A .hex file has one glyph a line, "CODE:BITS", sorted by code point; BITS
// is 32 hex digits for an 8x16 glyph or 64 for a 16x16 one, a row at a
// time, leftmost dot first. The files are mapped, not parsed: a glyph is
// found by a binary search over the lines the first time it is asked for
// and kept. Several files are searched in order, the first that has the
// glyph wins (unifont_jp.hex before unifont.hex: Japanese shapes for the
// kanji and kana).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veln::window {

// 16 rows of dots; bit 15 of a row is its leftmost dot, for both widths.
struct Glyph {
  int width = 8;  // 8 or 16
  std::array<std::uint16_t, 16> rows{};
  bool Dot(int x, int y) const { return (rows[static_cast<std::size_t>(y)] >> (15 - x)) & 1; }
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

// One line's bits ("0000...") as a glyph; nullopt when it is not 32 or 64 hex digits.
std::optional<Glyph> ParseGlyphBits(std::string_view hex);

class Unifont {
 public:
  Unifont();
  ~Unifont();
  Unifont(const Unifont&) = delete;
  Unifont& operator=(const Unifont&) = delete;

  // Adds a .hex file to search after those added before. False (and errno
  // set) when it cannot be opened or mapped.
  bool AddFile(const std::string& path);
  // Adds .hex text held in memory (tests).
  void AddText(std::string text);
  bool Empty() const { return sources_.empty(); }
  const std::vector<std::string>& Files() const { return files_; }

  // The glyph of a code point, or nullptr when no file has one.
  const Glyph* Find(char32_t c);

 private:
  struct Source;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::string> files_;
  std::unordered_map<char32_t, std::optional<Glyph>> cache_;
};

// The .hex files to read: VELN_UNIFONT (files or directories separated by
// ':'; a directory stands for its unifont_jp.hex and unifont.hex) or, when it
// is unset, the Debian package's /usr/share/unifont. Only files that exist.
std::vector<std::string> UnifontFiles(const char* setting);

// Loads the files UnifontFiles gives for the environment. On failure the
// message says what was looked for.
std::optional<std::string> LoadUnifont(Unifont& font);

}  // namespace veln::window
