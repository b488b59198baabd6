/*
 * Builds the paths of the data files by plain concatenation, so a directory without its closing
 * "\" would run into the name.
 */
#include "store/data_files.h"

#include <algorithm>

#include "store/index_format.h"

namespace veln {

std::string DataFilePath(std::string_view dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + name.size());
  path += dir;
  path += name;
  return path;
}

std::string IndexFilePathIn(std::string_view dir, int n) {
  return DataFilePath(dir, IndexFileNames()[static_cast<std::size_t>(n)]);
}

std::string SiblingPath(std::string_view index_file_path, std::string_view extension) {
  // "ADRS_J2.DAT" keeps 11 - 3 = 8 characters before the new extension; a name of three characters
  // or fewer keeps none.
  std::size_t keep = index_file_path.size() - std::min<std::size_t>(3, index_file_path.size());
  return std::string(index_file_path.substr(0, keep)) + std::string(extension);
}

std::string EncryptedSibling(std::string_view index_file) {
  return SiblingPath(index_file, kEncryptedExtension);
}

}  // namespace veln
