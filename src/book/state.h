// The program-wide values of the address book, in three parts by who owns
// them, and the State that joins them with the machine.
//
// - BookStore: the card table, the index file it belongs to, the data
//   directory with its hold, the clipboard. What a closed console saves.
// - ViewState: where the user is on the screen, the last key, the search
//   string, the views.
// - StartValues: what the start-up finds and reads once.
//
// The State derives from the three, so every value keeps its one name
// (s.CardTable, s.TopCard, s.ConfigPath); a function that needs only the
// store takes the BookStore. Every operation takes its part by reference;
// a test builds a fresh program by making a new State.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "book/card.h"
#include "book/view.h"
#include "platform/machine.h"

namespace veln {

// Ending the program unwinds to the top through this exception, so the
// console is always restored and a test can see the end.
struct ProgramEnd {
  int code = 0;
};

// What the store knows of the index file it last loaded or saved: its
// path, the table's bytes then and the file's identity then.
struct IndexFileRecord {
  std::string path;
  std::string bytes;
  std::optional<FileStamp> stamp;
};

// The address book's data. At every wait for a key it is settled: the
// table belongs to the file IndexFilePath names, that file lies in
// DataDirectory, DataDirectoryLock holds DataDirectory and the
// configuration file names it. A command that is only trying a value (a
// typed directory, a file it searches) keeps it local until it takes it.
struct BookStore {
  CardRows CardTable;
  int CurrentIndex = 0;
  std::string IndexFilePath;
  // Set when the card view could not load its first file: the table does
  // not hold that file, so it is never written over it (the errno of the
  // failed load). Cleared by the next load that succeeds.
  bool IndexFileUnread = false;
  int UnreadError = 0;
  IndexFileRecord IndexFileLoaded;
  // The data directory and the hold on it, so that one program at a time
  // works there. They change together, in TakeDataDirectory alone (the
  // configuration read at start sets the first DataDirectory).
  std::unique_ptr<DirectoryLock> DataDirectoryLock;
  std::string DataDirectory =
      "."
      "\\";
  Card CardClipboard;
  // The clipboard holds a card cut (F7) and not pasted since: it is in no
  // file, and a closed console keeps it (see SaveOnClose).
  bool ClipboardUnpasted = false;
};

// Makes `dir` the data directory, held by `lock` (null where no hold could
// be taken); the hold before ends, unless `lock` is that very hold. The one
// place that sets either.
inline void TakeDataDirectory(BookStore& store, std::string dir,
                              std::unique_ptr<DirectoryLock> lock) {
  store.DataDirectory = std::move(dir);
  store.DataDirectoryLock = std::move(lock);
}

// The hold ends with the run, however the run ends.
inline void ReleaseDataDirectory(BookStore& store) { store.DataDirectoryLock.reset(); }

// Where the user is: the screens' positions, the last key, the search
// string and the two views.
struct ViewState {
  int TopCard = 0;
  int SelectedSlot = 0;
  int SelectedField = 0;
  bool FieldEditActive = false;
  bool ListMode = false;
  int ListCursor = 0;
  std::string KeyName;
  // A key read and handed back (UnreadKey): the next ReadKey returns it.
  std::string PendingKey;
  std::string SearchString;
  // The card view and the list view, as the commands see them.
  Views views;
  // Set while the card view runs: a closed console then saves the current file.
  bool CardViewRunning = false;

  // The view that is showing: the list view while ListMode is set.
  const View& ActiveView() const { return ListMode ? *views.list : *views.card; }
};

// What the start-up finds and reads, once per run.
struct StartValues {
  std::string ProgramDirectory;
  std::string ConfigPath;
  std::string CommandLine;
};

struct State : BookStore, ViewState, StartValues {
  explicit State(Machine m) : machine(m) {}

  Machine machine;

  TextScreen& screen() { return machine.screen; }
  GraphicsPlane& graphics() { return machine.graphics; }
  Files& files() { return machine.files; }
};

// One ring of the console bell, the only sound the address book makes.
inline void Beep(State& s) { s.machine.bell.Ring(); }

}  // namespace veln
