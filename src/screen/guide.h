// The guide lines: rows 24 and 25, where each screen shows its command
// summary or the prompt of its current step, and where failures are shown.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"
#include "book/state.h"

namespace veln {

// Draws guide message 1-9; any other number only sets the colour (6, 0) and
// puts the cursor at row 24, column 3.
void ShowGuide(State& s, int message);

// Shows a failed file operation on row 24, naming the file, and `prompt`
// (Shift-JIS) on row 25; waits for nothing.
void ShowFileError(State& s, const FileError& e, std::string_view prompt);

// Shows a failed file operation on the guide lines, naming the file, and
// waits for a key. The caller restores its own guide message afterwards.
void ReportFileError(State& s, const FileError& e);
// What failed, on which file, why (Shift-JIS), as the guide lines and the
// report after the end say it.
std::string DescribeFileError(const FileError& e);
// Runs `op`. A FileError it throws is shown on the guide lines as
// ReportFileError shows it (waiting for a key), and the result is false.
template <class Op>
bool DoOrReport(State& s, Op&& op) {
  try {
    op();
    return true;
  } catch (const FileError& e) {
    ReportFileError(s, e);
    return false;
  }
}

// A data directory that another program holds, as the guide lines and the
// start say it: "D:\ は他のﾌﾟﾛｸﾞﾗﾑが使っています（pid 1234 veln /E）";
// `holder` is what the holder wrote of itself, "1234 veln /E" (may be empty).
std::string HeldDirectoryText(std::string_view dir, std::string_view holder);

// The failure as one guide-row text of at most 76 bytes, led by a blank;
// too long with its directory, it names the file alone.
std::string FileErrorText(const FileError& e);

}  // namespace veln
