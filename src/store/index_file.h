// The nine index files and the card table's load and save.
//
// An index file is 384 CR LF lines, card-major: line k holds field k mod 6
// of card k div 6. The file on disk changes only through SaveIndexFile.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "book/state.h"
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

void SetIndexFilePath(State& s, int n);
// The path of index file n in the data directory, as SetIndexFilePath sets it.
std::string IndexFilePathOf(const State& s, int n);
// The one switch to another index file: loads the file at `path` into rows
// 0-63 (creating it empty if it is missing) and makes it IndexFilePath.
// Throws FileError; IndexFilePath and the table are the old ones then, so
// the table always belongs to the file IndexFilePath names.
void SwitchIndexFile(State& s, const std::string& path);
// A file beside an index file: its path with the last three characters
// (the extension) replaced.
std::string SiblingPath(std::string_view index_file_path, std::string_view extension);
// Fills rows 0-63 from IndexFilePath, creating the file empty if it is
// missing. Throws FileError; the table is unchanged then.
void LoadIndexFile(State& s);
// Writes rows 0-63 to IndexFilePath. Throws FileError; the old file stays.
// Nothing is written when the table is what was last loaded from or saved
// to that file, or what the file holds. A file that is no longer the one
// loaded or last saved (another program wrote it) is not replaced: the
// error is kChangedElsewhere, unless `over_changes`. While IndexFileUnread
// is set it writes nothing for an empty table and refuses to replace the
// file that could not be read.
void SaveIndexFile(State& s, bool over_changes = false);

}  // namespace veln
