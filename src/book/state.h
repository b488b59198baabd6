// The program-wide values of the address book, in one object.
//
// Every operation takes the State by reference; a test builds a fresh
// program by making a new one. The names are the address book's own.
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

struct State {
  explicit State(Machine m) : machine(m) {}

  Machine machine;

  // The store.
  CardRows CardTable;
  int CurrentIndex = 0;
  std::string IndexFilePath;
  // Set when the card view could not load its first file: the table does
  // not hold that file, so it is never written over it (the errno of the
  // failed load). Cleared by the next load that succeeds.
  bool IndexFileUnread = false;
  int UnreadError = 0;
  IndexFileRecord IndexFileLoaded;
  // The hold on DataDirectory, so that one program at a time works there.
  std::unique_ptr<DirectoryLock> DataDirectoryLock;
  std::string DataDirectory =
      "."
      "\\";
  Card CardClipboard;
  // The clipboard holds a card cut (F7) and not pasted since: it is in no
  // file, and a closed console keeps it (see SaveOnClose).
  bool ClipboardUnpasted = false;

  // Start-up.
  std::string ProgramDirectory;
  std::string ConfigPath;
  std::string CommandLine;

  // The view.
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

  TextScreen& screen() { return machine.screen; }
  GraphicsPlane& graphics() { return machine.graphics; }
  Files& files() { return machine.files; }
};

// One ring of the console bell, the only sound the address book makes.
inline void Beep(State& s) { s.machine.bell.Ring(); }

}  // namespace veln
