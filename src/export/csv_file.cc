// The CSV file: 64 lines, one per card, empty cards too. Every field is put
// between double quotes exactly as it is; nothing inside is escaped, so a
// comma stays inside its quotes and a double quote is written as it is.
#include <string>

#include "export/export.h"
#include "export/export_file.h"
#include "platform/sjis.h"
#include "screen/guide.h"

namespace veln {

std::string FormatCsv(const CardRows& table) {
  std::string out;
  for (int i = 0; i < kCardCount; ++i) {
    const Card& card = table[static_cast<std::size_t>(i)];
    for (int f = 0; f < kFieldCount; ++f) {
      if (f > 0) out += ',';
      out += '"';
      out += card[static_cast<std::size_t>(f)];
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

void ExportCsv(State& s) {
  const std::string path = ExportFilePath(s.IndexFilePath, "CSV");
  const std::string bytes = FormatCsv(s.CardTable);
  WriteExportFile(
      s, [&] { s.files().Replace(path, bytes, ExportOptions(s)); },
      sjis::Lit("CSV 形式ﾌｧｲﾙ ［") + ExportFileName(path) +
          sjis::Lit("］ を出力しました。何かｷｰを押してください。        "));
  ShowGuide(s, 1);
}

}  // namespace veln
