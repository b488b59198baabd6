// The data directory setting, behind the P key of the card view.
//
// The user types the directory that holds the index files. A value that
// names an existing directory is stored in the configuration file and the
// current index file is taken from it; anything else is refused and the
// previous value stays in force. The cards in memory are saved to the file
// they came from before the table is reloaded.
#pragma once

#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

// The value an entry gives: trailing half- and full-width blanks removed,
// leading ones kept, and a backslash added unless the last character is
// one. Empty when the entry is blank.
std::string DataDirectoryFromEntry(std::string_view entry);

// The directory name tested for a data directory: the value without its
// last character, except the root of a drive ("B:\"), tested as it is.
// Empty when there is nothing to test.
std::string DirectoryTestName(std::string_view data_directory);

// The command. Does nothing while fields are being edited; otherwise it
// always ends with the cards redrawn and the command summary shown.
void SetDataDirectory(State& s);

}  // namespace veln
