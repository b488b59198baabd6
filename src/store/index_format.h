// The index file's format: bytes to cards and back, the nine files' names
// and labels. Pure: it knows nothing of the program's state, so veln-card's
// interchange reads and writes index files through it alone.
//
// An index file is 384 CR LF lines, card-major: line k holds field k mod 6
// of card k div 6.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "book/card.h"

namespace veln {

inline constexpr int kIndexFileCount = 9;
inline constexpr int kIndexLines = kCardCount * kFieldCount;
// What counts of an index file, whatever its size: its first 1 MiB, and of
// each of its 384 lines the first 1024 bytes (whole characters).
inline constexpr std::size_t kIndexReadLimit = 1u << 20;
inline constexpr std::size_t kIndexLineLimit = 1024;

// "ADRS_J2.DAT" ... "ADRS_Y2.DAT".
const std::array<std::string_view, kIndexFileCount>& IndexFileNames();
// The 18-byte labels (Shift-JIS), "    ［ 常用 ］    " ...
const std::string& IndexLabel(int n);

// The 64 cards of an index file's bytes; lines past the 384th are ignored
// and fields past a short file's end are empty. Only what counts is read
// (kIndexReadLimit, kIndexLineLimit).
std::array<Card, kCardCount> ParseIndexFile(std::string_view bytes);
// The same into rows 0-63 of a table, reusing the fields' storage.
void ParseIndexFileInto(std::string_view bytes, CardRows& table);
// The bytes of an index file holding rows 0-63.
std::string FormatIndexFile(const CardRows& table);
// 384 empty lines: 768 bytes of CR LF.
std::string EmptyIndexFile();

}  // namespace veln
