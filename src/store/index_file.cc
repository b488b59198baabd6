#include "store/index_file.h"

#include <cerrno>

namespace veln {

std::string IndexFilePathOf(const BookStore& store, int n) {
  return IndexFilePathIn(store.DataDirectory, n);
}

void SetIndexFilePath(BookStore& store, int n) { store.IndexFilePath = IndexFilePathOf(store, n); }

void SwitchIndexFile(BookStore& store, Files& files, const std::string& path) {
  Files::StampedText read;
  try {
    read = files.ReadStampedText(path, kIndexReadLimit);  // throws before anything changes
  } catch (const FileError& e) {
    // Nothing at the name: a new, empty file. (Something that is not a
    // regular file is left alone: reading it says what it is.)
    if (e.error != ENOENT) throw;
    files.Replace(path, EmptyIndexFile());
    read = files.ReadStampedText(path, kIndexReadLimit);
  }
  ParseIndexFileInto(read.bytes, store.CardTable);
  if (&path != &store.IndexFilePath) store.IndexFilePath = path;
  store.IndexFileUnread = false;
  store.IndexFileLoaded = {store.IndexFilePath, FormatIndexFile(store.CardTable), read.stamp};
}

void LoadIndexFile(BookStore& store, Files& files) {
  SwitchIndexFile(store, files, store.IndexFilePath);
}

void SaveIndexFile(BookStore& store, Files& files, bool over_changes) {
  if (store.IndexFileUnread) {
    // The table never held this file: an untouched table has nothing to
    // save, and nothing is ever written over a file that could not be read.
    bool empty = true;
    for (int i = 0; i < kCardCount; ++i)
      empty = empty && IsEmptyCard(store.CardTable[static_cast<std::size_t>(i)]);
    if (empty) return;
    if (files.FileExists(store.IndexFilePath))
      throw FileError(FileError::Op::kWrite, store.IndexFilePath, store.UnreadError);
  }
  std::string bytes = FormatIndexFile(store.CardTable);
  IndexFileRecord& known = store.IndexFileLoaded;
  const bool ours = known.path == store.IndexFilePath && known.stamp && !store.IndexFileUnread;
  // An unchanged table writes nothing: not even another program's newer
  // file is touched. (A file that has gone is written again.)
  if (ours && bytes == known.bytes && files.Stamp(store.IndexFilePath)) return;
  ReplaceOptions options;
  options.unless_same = true;
  if (ours && !over_changes) options.expected = known.stamp;
  FileStamp written;
  options.written = &written;
  files.Replace(store.IndexFilePath, bytes, options);
  known = {store.IndexFilePath, std::move(bytes), written};
}

}  // namespace veln
