// The nine index files of a data directory, read and written whole.
//
// The directory is named as the Files layer names it (a DOS path ending in
// "\"). Nothing is written before every file has been read and every change
// planned; each file is then replaced atomically by Files::Replace.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "interchange/contact.h"
#include "platform/files.h"
#include "book/card.h"

namespace veln::card {

using IndexCards = std::array<Card, kCardCount>;
using BookCards = std::array<IndexCards, kIndexCount>;

class BookDirectory {
 public:
  BookDirectory(Files& files, std::string dos_dir) : files_(files), dir_(std::move(dos_dir)) {}

  bool Exists() { return files_.DirectoryExists(dir_); }
  // The encrypted files ("*.COD") lying in the directory, by name; a match
  // that is none of the nine index files' shows as "*.COD".
  std::vector<std::string> EncryptedFiles();
  // Every index file; a missing one is 64 empty cards. Throws FileError.
  BookCards Read();
  // Replaces index file n with these cards. Throws FileError.
  void Write(int n, const IndexCards& cards);
  std::string PathOf(int n) const;
  bool Present(int n) { return files_.FileExists(PathOf(n)); }

 private:
  Files& files_;
  std::string dir_;
};

}  // namespace veln::card
