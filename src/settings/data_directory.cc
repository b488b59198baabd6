#include "settings/data_directory.h"

#include <memory>
#include <optional>

#include "platform/sjis.h"
#include "screen/card_view.h"
#include "screen/guide.h"
#include "screen/kanji_switch.h"
#include "screen/key_reader.h"
#include "screen/line_editor.h"
#include "screen/save_question.h"
#include "store/config.h"
#include "store/index_file.h"

namespace veln {

namespace {

constexpr int kEntryRow = 24;
constexpr int kEntryColumn = 22;
constexpr int kEntryWidth = 56;

// The character-wise test matters: a double-byte character whose second
// byte is 0x5C does not end a value with a backslash.
bool EndsWithBackslash(std::string_view text) { return sjis::LastChar(text) == "\\"; }

const std::string& Refusal() {
  return sjis::Lit("指定のﾃﾞｨﾚｸﾄﾘがありません。設定しなおして下さい。");
}

// The refusal of a directory that another program holds, until a key.
void ShowHeldDirectory(State& s, std::string_view dir, std::string_view holder) {
  TextScreen& scr = s.screen();
  scr.SetColour(0, 4);
  scr.Locate(24, 3);
  scr.Write(sjis::FitWhole(" " + HeldDirectoryText(dir, holder), 76));
  scr.SetColour(6, 0);
  scr.Locate(25, 1);
  scr.Write(sjis::Fit(sjis::Lit("  指定のﾃﾞｨﾚｸﾄﾘは使えません。何かｷｰを押してください。"), 80));
  WaitAnyKey(s);
}

// The switch to `tried` failed: the table is unchanged and already saved in
// the old directory, which stays in force; the configuration file is put
// back once, not retried, before the failure is shown (a console closed
// during the message saves the table, and a cut card, where the
// configuration names).
void ReportFailedSwitch(State& s, const FileError& e, std::string_view tried) {
  std::optional<FileError> again;
  if (tried != s.DataDirectory) {
    try {
      WriteConfig(s.files(), s.ConfigPath, s.DataDirectory);
    } catch (const FileError& config_error) {
      again = config_error;
    }
  }
  ReportFileError(s, e);
  if (again) ReportFileError(s, *again);
}

// After RETURN: the new value is tested, the cards are saved where they came
// from, the configuration names the new value and the current file is
// reloaded from it. The value is only tried until then: it is taken, with
// its hold, once the file was switched, so that at every wait for a key
// (a message, the question before overwriting, a file error) the store and
// the configuration still name the old directory, which a closed console
// then saves into. Every failure is shown and leaves the previous value in
// force with the cards in memory as they were. True when the value was
// refused.
bool Confirm(State& s, std::string_view entry) {
  std::string value = DataDirectoryFromEntry(entry);
  if (value.empty()) value = s.DataDirectory;
  std::string test_name = DirectoryTestName(value);
  bool refused = test_name.empty() || !s.files().DirectoryExists(test_name);
  if (refused) {
    s.screen().Locate(25, 3);
    s.screen().Write(Refusal());
    value = s.DataDirectory;
  }

  // One program at a time works in a directory: one that another program
  // holds is refused before anything is saved or switched.
  std::unique_ptr<DirectoryLock> hold;
  const bool held_already = s.DataDirectoryLock && s.DataDirectoryLock->Holds(value);
  if (!held_already) {
    LockOutcome taken = s.files().LockDirectory(value, s.machine.process.ProgramName());
    if (taken.held_elsewhere) {
      ShowHeldDirectory(s, value, taken.holder);
      return false;  // shown already (a refused value is the held previous one)
    }
    hold = std::move(taken.lock);
  }

  // Reloading drops the cards in memory, so they go to their own file
  // first. If they cannot be saved nothing is switched: the cards stay in
  // memory, the old directory in force.
  // (The configuration file is replaced whole or not at all: after a
  // failure it still names the old value.)
  if (!DoOrReport(s, [&] {
        SaveIndexFileAsking(s);
        WriteConfig(s.files(), s.ConfigPath, value);
      }))
    return refused;

  try {
    SwitchIndexFile(s, s.files(), IndexFilePathIn(value, s.CurrentIndex));
  } catch (const FileError& e) {
    ReportFailedSwitch(s, e, value);
    return refused;
  }
  // The switch succeeded: the directory and its hold are taken together
  // (the old hold ends, unless it is the same directory's).
  TakeDataDirectory(s, std::move(value),
                    held_already ? std::move(s.DataDirectoryLock) : std::move(hold));
  return refused;
}

// The refusal again, over the command summary's second row once the cards
// are redrawn, with the bell, until the next key; that key then acts in
// the card view as usual.
void ShowRefusal(State& s) {
  TextScreen& scr = s.screen();
  scr.SetColour(7, 0);
  scr.Locate(25, 3);
  scr.Write(sjis::Fit(Refusal(), 76));
  Beep(s);
  PeekKey(s);
  ShowGuide(s, 1);
}

}  // namespace

std::string DataDirectoryFromEntry(std::string_view entry) {
  std::string value(sjis::TrimRight(entry));
  if (value.empty()) return value;
  if (!EndsWithBackslash(value)) value += '\\';
  return value;
}

std::string DirectoryTestName(std::string_view data_directory) {
  if (data_directory.empty()) return {};
  if (EndsWithBackslash(data_directory) && sjis::LastChar(sjis::AllButLast(data_directory)) == ":")
    return std::string(data_directory);
  return std::string(sjis::AllButLast(data_directory));
}

void SetDataDirectory(State& s) {
  if (s.FieldEditActive) return;
  ShowGuide(s, 3);
  SetKanjiInput(s, false);
  TextScreen& scr = s.screen();
  scr.Locate(kEntryRow, 1);
  scr.Write(sjis::Fit(sjis::Lit(" ［ ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘ ］ = "), 80));
  std::string entry = LineEdit(s, kEntryRow, kEntryColumn, kEntryWidth, s.DataDirectory);
  bool refused = s.KeyName != "ESC" && Confirm(s, entry);
  DrawCards(s);
  ShowGuide(s, 1);
  if (refused) ShowRefusal(s);
}

}  // namespace veln
