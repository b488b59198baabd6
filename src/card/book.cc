/*
 * Turns index numbers into paths under one directory and carries whole sets of cards between those
 * files and memory, parsing on read and formatting on write.
 */
#include "card/book.h"

#include "store/index_file.h"

namespace veln::card {

// n must be from 0 to kIndexCount - 1, as it indexes the name table unchecked.
std::string BookDirectory::PathOf(int n) const {
  return dir_ + std::string(IndexFileNames()[static_cast<std::size_t>(n)]);
}

std::vector<std::string> BookDirectory::EncryptedFiles() {
  std::vector<std::string> found;
  if (!files_.AnyFileMatches(dir_ + "*.COD")) return found;
  for (int n = 0; n < kIndexCount; ++n) {
    std::string name(IndexFileNames()[static_cast<std::size_t>(n)]);
    name.replace(name.size() - 3, 3, "COD");
    if (files_.FileExists(dir_ + name)) found.push_back(name);
  }
  // Keeps the result non-empty whenever the wildcard matched, even if no index name did.
  if (found.empty()) found.push_back("*.COD");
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
  // FormatIndexFile takes all 65 rows; the loop fills 0-63, leaving row 64 empty.
  CardRows table;
  for (int i = 0; i < kCardCount; ++i)
    table[static_cast<std::size_t>(i)] = cards[static_cast<std::size_t>(i)];
  files_.Replace(PathOf(n), FormatIndexFile(table));
}

}  // namespace veln::card
