/*
 * Reads the nine index files of one directory into a whole book in memory and writes single
 * indexes back. A caller can plan against what Read gave and then call Write for each index that
 * changed.
 */
#include "interchange/book.h"

#include "store/data_files.h"
#include "store/index_format.h"

namespace veln::card {

std::string BookDirectory::PathOf(int n) const {
  return IndexFilePathIn(dir_, n);
}

std::vector<std::string> BookDirectory::EncryptedFiles() {
  std::vector<std::string> found;
  if (!files_.AnyFileMatches(DataFilePath(dir_, kEncryptedFilePattern))) return found;
  for (int n = 0; n < kIndexCount; ++n) {
    std::string name = EncryptedSibling(IndexFileNames()[static_cast<std::size_t>(n)]);
    if (files_.FileExists(DataFilePath(dir_, name))) found.push_back(name);
  }
  // The pattern matched, yet none of the nine sibling names did, so the pattern itself stands in;
  // an empty result thus means no match at all.
  if (found.empty()) found.push_back(std::string(kEncryptedFilePattern));
  return found;
}

BookCards BookDirectory::Read() {
  BookCards book;
  for (int n = 0; n < kIndexCount; ++n) {
    const std::string path = PathOf(n);
    auto& cards = book[static_cast<std::size_t>(n)];
    if (files_.FileExists(path)) cards = ParseIndexFile(files_.ReadText(path, kIndexReadLimit));
  }
  return book;
}

void BookDirectory::Write(int n, const IndexCards& cards) {
  CardRows table;
  for (int i = 0; i < kCardCount; ++i)
    table[static_cast<std::size_t>(i)] = cards[static_cast<std::size_t>(i)];
  files_.Replace(PathOf(n), FormatIndexFile(table));
}

}  // namespace veln::card
