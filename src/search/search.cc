#include "search/search.h"

#include "platform/sjis.h"
#include "screen/guide.h"
#include "screen/index_label.h"
#include "screen/key_reader.h"
#include "screen/line_editor.h"
#include "screen/save_question.h"
#include "search/normal_form.h"
#include "store/index_file.h"

namespace veln {

namespace {

constexpr int kPromptRow = 24;
constexpr int kEntryColumn = 21;
constexpr int kEntryWidth = 56;

constexpr std::string_view kSpaces80 =
    "                                                                                ";
static_assert(kSpaces80.size() == 80);

void BlankRow(State& s, int row) {
  s.screen().Locate(row, 1);
  s.screen().Write(kSpaces80);
}

void RestoreGuide(State& s) { ShowGuide(s, s.ActiveView().Guide()); }

void EndOnGuideLines(State& s) {
  BlankRow(s, 24);
  BlankRow(s, 25);
  RestoreGuide(s);
}

// 82 columns from row 24, column 3: the last four blank row 25's first columns.
void ShowSearching(State& s) {
  static const std::string text = sjis::Lit(" 検索中です。") + std::string(69, ' ');
  TextScreen& scr = s.screen();
  scr.Locate(kPromptRow, 3);
  scr.SetColour(6, 0);
  scr.Write(text);
}

void ShowHit(State& s, int index, int card) {
  s.CurrentIndex = index;
  DrawIndexLabel(s, index, 0);
  s.ActiveView().Show(s, card);
}

// The question after a hit; true when the user goes on (Y or y).
bool AskGoOn(State& s) {
  TextScreen& scr = s.screen();
  scr.Locate(kPromptRow, 3);
  scr.SetColour(6, 0);
  Beep(s);
  scr.Write(
      sjis::Lit(" 検索文字列を見つけました。検索を続けますか？ 続ける:[Y]  終了:[その他のｷｰ]"));
  scr.NewLine();
  return sjis::UpperAscii(ReadKey(s)) == "Y";
}

bool CardMatches(const SearchPairs& pairs, const Card& card, std::string_view key,
                 std::string& buffer) {
  for (const std::string& field : card) {
    if (field.empty()) continue;
    buffer.clear();
    AppendNormalForm(pairs, field, buffer);
    if (NormalFormContains(buffer, key)) return true;
  }
  return false;
}

// Loads the nine files in turn and shows each hit. Returns false when the
// user stopped at a hit; `current_cards` is then the table as shown.
bool SearchFiles(State& s, const SearchPairs& pairs, std::string_view key,
                 CardRows& current_cards) {
  std::string buffer;
  buffer.reserve(2 * kFieldWidth[kFreeLine]);
  ShowSearching(s);
  for (int i = 0; i < kIndexFileCount; ++i) {
    // The table and IndexFilePath always name the same file, so a closed
    // console saves the table where it came from.
    if (!DoOrReport(s, [&] { SwitchIndexFile(s, s.files(), IndexFilePathOf(s, i)); })) {
      // The table still holds the file loaded before: search the others.
      BlankRow(s, 24);
      BlankRow(s, 25);
      ShowSearching(s);
      continue;
    }
    for (int j = 0; j < kCardCount; ++j) {
      if (!CardMatches(pairs, s.CardTable[static_cast<std::size_t>(j)], key, buffer)) continue;
      ShowHit(s, i, j);
      current_cards = s.CardTable;
      if (!AskGoOn(s)) return false;
      ShowSearching(s);
    }
  }
  return true;
}

// The end message, and the current file back in the table.
void EndSearch(State& s, const CardRows& current_cards) {
  Beep(s);
  TextScreen& scr = s.screen();
  scr.Locate(kPromptRow, 3);
  scr.SetColour(6, 0);
  scr.Write(sjis::Fit(sjis::Lit(" 検索を終了しました。なにかキーを押して下さい。"), 78));
  // The message fills row 24 to column 80, which already took the cursor to
  // row 25; a further line break there would scroll the whole view up.
  if (scr.CursorColumn() != 1) scr.NewLine();

  try {
    SwitchIndexFile(s, s.files(), IndexFilePathOf(s, s.CurrentIndex));
  } catch (const FileError& e) {
    // The file was read or written moments ago; if it cannot be read now,
    // the table gets its cards back from memory, and its name.
    for (int j = 0; j < kCardCount; ++j)
      s.CardTable[static_cast<std::size_t>(j)] = current_cards[static_cast<std::size_t>(j)];
    SetIndexFilePath(s, s.CurrentIndex);
    ReportFileError(s, e);
    return;
  }
  WaitAnyKey(s);
}

}  // namespace

std::string AskSearchString(State& s) {
  TextScreen& scr = s.screen();
  scr.SetColour(6, 0);
  scr.Locate(kPromptRow, 1);
  scr.Write(sjis::Fit(sjis::Lit(" ［ 検索文字列 ］ = "), 80));
  ShowGuide(s, 4);
  s.SearchString = LineEdit(s, kPromptRow, kEntryColumn, kEntryWidth, s.SearchString);
  BlankRow(s, 25);
  return s.SearchString;
}

void SearchCards(State& s) {
  std::string wanted = AskSearchString(s);
  if (s.KeyName == "ESC" || wanted.empty()) {
    BlankRow(s, 25);
    RestoreGuide(s);
    return;
  }

  SearchPairs pairs;
  pairs.Fill();

  // Every file is about to pass through the table: keep the current one's
  // edits first. If they cannot be kept, there is no search.
  if (!DoOrReport(s, [&] { SaveIndexFileAsking(s); })) {
    EndOnGuideLines(s);
    return;
  }
  // The cards of the current file, to put back if it cannot be read again.
  CardRows current_cards = s.CardTable;

  std::string key = NormalForm(pairs, wanted);
  if (SearchFiles(s, pairs, key, current_cards)) EndSearch(s, current_cards);
  EndOnGuideLines(s);
}

}  // namespace veln
