// The index selector. The arrow keys step CurrentIndex through the nine
// files, showing each label on the guide row; RETURN saves the table to the
// current file and loads the chosen one, ESC goes back to the starting file.
//
// The table is never lost: when the save fails nothing is switched, and
// when the chosen file cannot be loaded the table, which still holds the old
// file's cards just saved, stays with the old file.
#include "screen/index_selector.h"

#include "listview/list_view.h"
#include "screen/card_view.h"
#include "screen/guide.h"
#include "screen/index_label.h"
#include "screen/key_reader.h"
#include "store/index_file.h"

namespace veln {

namespace {

constexpr int kLastIndex = kIndexFileCount - 1;

int ViewGuide(const State& s) { return s.ListMode ? 5 : 1; }

// Saves the old file and loads file `chosen`. On failure the failure is
// shown and CurrentIndex, IndexFilePath and the table are the old file's.
void SwitchTo(State& s, int start, int chosen) {
  try {
    SaveIndexFile(s);
  } catch (const FileError& e) {
    s.CurrentIndex = start;
    ReportFileError(s, e);
    return;
  }
  SetIndexFilePath(s, chosen);
  try {
    LoadIndexFile(s);
  } catch (const FileError& e) {
    // The table is unchanged by a failed load and matches the old file on disk.
    s.CurrentIndex = start;
    SetIndexFilePath(s, start);
    ReportFileError(s, e);
  }
}

}  // namespace

void SelectIndexFile(State& s) {
  if (s.FieldEditActive) return;
  ShowGuide(s, 2);
  const int start = s.CurrentIndex;
  DrawIndexLabel(s, s.CurrentIndex, 1);
  for (;;) {
    ReadKey(s);
    const std::string& name = s.KeyName;
    if (name == kDownName || name == kRightName) {
      if (s.CurrentIndex < kLastIndex) DrawIndexLabel(s, ++s.CurrentIndex, 1);
    } else if (name == kUpName || name == kLeftName) {
      if (s.CurrentIndex > 0) DrawIndexLabel(s, --s.CurrentIndex, 1);
    } else if (name == "ESC") {
      s.CurrentIndex = start;
      ShowGuide(s, ViewGuide(s));
      return;
    } else if (name == "RETURN") {
      SwitchTo(s, start, s.CurrentIndex);
      DrawIndexLabel(s, s.CurrentIndex, 0);
      if (s.ListMode) {
        DrawList(s, s.TopCard, s.ListCursor);
      } else {
        DrawCards(s);
      }
      ShowGuide(s, ViewGuide(s));
      return;
    }
  }
}

}  // namespace veln
