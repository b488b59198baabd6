/*
 * Saves plainly first and asks only when that save throws kChangedElsewhere; the forced save after
 * a Y runs outside the try, so its own errors reach the caller without a second question.
 */
#include "screen/save_question.h"

#include "platform/sjis.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "store/index_file.h"

namespace veln {

namespace {

void BlankGuideRows(State& s) {
  TextScreen& scr = s.screen();
  scr.SetColour(6, 0);
  for (int row : {24, 25}) {
    scr.Locate(row, 1);
    scr.Write(std::string(kColumns, ' '));
  }
}

// Row 24: which file another program changed; the file's name alone when
// the whole path does not fit.
std::string ChangedText(const std::string& path) {
  const std::string& tail = sjis::Lit(" は読み込んだ後で他のﾌﾟﾛｸﾞﾗﾑが書き換えました");
  std::string text = " " + path + tail;
  if (text.size() > 76) {
    std::size_t cut = 0;
    // Steps by whole characters, since a Shift-JIS trail byte can equal the backslash, 0x5C; for
    // D:\ADRS_J2.DAT cut ends at 3, just past the last separator.
    for (std::size_t i = 0; i < path.size(); i += sjis::CharBytes(path, i))
      if (path[i] == '\\' || path[i] == '/' || path[i] == ':') cut = i + 1;
    text = " " + path.substr(cut) + tail;
  }
  return sjis::FitWhole(text, 76);
}

}  // namespace

void SaveIndexFileAsking(State& s) {
  try {
    SaveIndexFile(s, s.files());
    return;
  } catch (const FileError& e) {
    if (e.error != kChangedElsewhere) throw;
    TextScreen& scr = s.screen();
    scr.SetColour(0, 4);
    scr.Locate(24, 3);
    scr.Write(ChangedText(e.dos_path));
    scr.SetColour(6, 0);
    scr.Locate(25, 1);
    scr.Write(
        sjis::Fit(sjis::Lit("  上書きしますか？ [Y]:上書きする  [その他のｷｰ]:上書きしない"), 80));
    std::string answer = ReadKey(s);
    BlankGuideRows(s);
    // A named key such as ESC gives an empty answer, so it refuses too; the bare throw passes on
    // the caught error.
    if (answer != "Y" && answer != "y") throw;
  }
  SaveIndexFile(s, s.files(), true);
}

}  // namespace veln
