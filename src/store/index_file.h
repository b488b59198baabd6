// The card table's own index file: which one it is, and its load and save.
// These stand on the pure format (store/index_format.h) and change the
// store; the file on disk changes only through SaveIndexFile.
#pragma once

#include <string>

#include "book/state.h"
#include "platform/files.h"
#include "store/data_files.h"
#include "store/index_format.h"

namespace veln {

void SetIndexFilePath(BookStore& store, int n);
// The path of index file n in the data directory, as SetIndexFilePath sets it.
std::string IndexFilePathOf(const BookStore& store, int n);
// The one switch to another index file: loads the file at `path` into rows
// 0-63 (creating it empty if it is missing) and makes it IndexFilePath.
// Throws FileError; IndexFilePath and the table are the old ones then, so
// the table always belongs to the file IndexFilePath names.
void SwitchIndexFile(BookStore& store, Files& files, const std::string& path);
// Fills rows 0-63 from IndexFilePath, creating the file empty if it is
// missing. Throws FileError; the table is unchanged then.
void LoadIndexFile(BookStore& store, Files& files);
// Writes rows 0-63 to IndexFilePath. Throws FileError; the old file stays.
// Nothing is written when the table is what was last loaded from or saved
// to that file, or what the file holds. A file that is no longer the one
// loaded or last saved (another program wrote it) is not replaced: the
// error is kChangedElsewhere, unless `over_changes`. While IndexFileUnread
// is set it writes nothing for an empty table and refuses to replace the
// file that could not be read.
void SaveIndexFile(BookStore& store, Files& files, bool over_changes = false);

}  // namespace veln
