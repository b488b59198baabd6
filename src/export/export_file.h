// What the three exports share: writing the file and telling the user how
// it went on the guide lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

// Runs `write`. When it succeeds, shows `message` in colour (6, 0) from row
// 24, column 3, blanks row 25 and waits for any key. When it throws a
// FileError, shows the failure (naming the file) and waits for a key
// instead. The colour is left at (0, 0) after a success. Returns whether the
// file was written.
bool WriteExportFile(State& s, const std::function<void()>& write, std::string_view message);

// How an export file is written: made anew at its name (a link there is
// replaced, never written through), with the permissions of the index file
// it comes from.
ReplaceOptions ExportOptions(const State& s);

// The last 11 characters of an export file's path: its name without the
// directory, since every index file name has 11 characters.
std::string ExportFileName(std::string_view path);

}  // namespace veln
