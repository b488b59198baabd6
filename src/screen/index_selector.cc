// The index selector. The arrow keys step CurrentIndex through the nine
// files, showing each label on the guide row; RETURN saves the table to the
// current file and loads the chosen one, ESC goes back to the starting file.
//
// The table is never lost: when the save fails nothing is switched, and
// when the chosen file cannot be loaded the table, which still holds the old
// file's cards just saved, stays with the old file.
#include "screen/index_selector.h"

#include "screen/guide.h"
#include "screen/index_label.h"
#include "screen/key_reader.h"
#include "screen/save_question.h"
#include "store/index_file.h"

namespace veln {

namespace {

constexpr int kLastIndex = kIndexFileCount - 1;

// Saves the old file and loads file `chosen`. On failure the failure is
// shown and CurrentIndex, IndexFilePath and the table are the old file's.
void SwitchTo(State& s, int start, int chosen) {
  try {
    SaveIndexFileAsking(s);
    SwitchIndexFile(s, s.files(), IndexFilePathOf(s, chosen));
  } catch (const FileError& e) {
    // The label goes back before the failure waits for its key.
    s.CurrentIndex = start;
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
      ShowGuide(s, s.ActiveView().Guide());
      return;
    } else if (name == "RETURN") {
      SwitchTo(s, start, s.CurrentIndex);
      DrawIndexLabel(s, s.CurrentIndex, 0);
      s.ActiveView().Redraw(s);
      ShowGuide(s, s.ActiveView().Guide());
      return;
    }
  }
}

}  // namespace veln
