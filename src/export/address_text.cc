// The address text file: one file for all index files, to which every
// export appends a block of 15 lines per card that has a name:
// four empty lines, the six fields as they are, five empty lines.
#include <string>

#include "export/export.h"
#include "export/export_file.h"
#include "platform/sjis.h"
#include "store/data_files.h"

namespace veln {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr int kLinesBefore = 4;
constexpr int kLinesAfter = 5;

}  // namespace

std::string FormatAddressText(const CardRows& table) {
  std::string out;
  for (int i = 0; i < kCardCount; ++i) {
    const Card& card = table[static_cast<std::size_t>(i)];
    if (card[kName].empty()) continue;
    for (int k = 0; k < kLinesBefore; ++k) out += kCrLf;
    for (const std::string& field : card) {
      out += field;
      out += kCrLf;
    }
    for (int k = 0; k < kLinesAfter; ++k) out += kCrLf;
  }
  return out;
}

void ExportAddressText(State& s) {
  const std::string path = DataFilePath(s.DataDirectory, kAddressTextFile);
  const std::string bytes = FormatAddressText(s.CardTable);
  // AppendText builds the whole new file beside the old one and renames it
  // over, so a failed write leaves the old text as it was; a new file takes
  // the index file's permissions.
  WriteExportFile(
      s, [&] { s.files().AppendText(path, bytes, s.IndexFilePath); },
      sjis::Lit("Address ﾃｷｽﾄﾌｫｰﾏｯﾄﾌｧｲﾙ［JYUSHO.TXT］を出力しました。何かｷｰを押してください。"));
}

}  // namespace veln
