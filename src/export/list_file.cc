// The list file: a ruled heading of three lines, one line per card (empty
// cards too) and an empty line. The name, telephone and postal code stand
// in cells of 18, 16 and 10 bytes, filled with blanks or cut byte for byte;
// the address follows whole. The fax number and the free line are left out.
#include <array>
#include <string>

#include "export/export.h"
#include "export/export_file.h"
#include "platform/sjis.h"
#include "screen/guide.h"

namespace veln {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kNameCell = 18, kTelCell = 16, kPostalCodeCell = 10;

// A rule under each column: two bytes shorter than the cell, then two blanks.
std::string RuleLine(char c) {
  constexpr std::size_t kLastRule = 48;
  std::string out;
  for (std::size_t cell : {kNameCell, kTelCell, kPostalCodeCell})
    out += std::string(cell - 2, c) + "  ";
  out += std::string(kLastRule, c);
  out += kCrLf;
  return out;
}

std::string ListLine(std::string_view name, std::string_view tel, std::string_view postal_code,
                     std::string_view address) {
  std::string out = sjis::Fit(name, kNameCell) + sjis::Fit(tel, kTelCell) +
                    sjis::Fit(postal_code, kPostalCodeCell);
  out += address;
  out += kCrLf;
  return out;
}

}  // namespace

std::string FormatList(const CardRows& table) {
  std::string out = RuleLine('=');
  out += ListLine(sjis::Lit("氏名"), "TEL", sjis::Lit("〒"), sjis::Lit("住所"));
  out += RuleLine('-');
  for (int i = 0; i < kCardCount; ++i) {
    const Card& card = table[static_cast<std::size_t>(i)];
    out += ListLine(card[kName], card[kTel], card[kPostalCode], card[kAddress]);
  }
  out += kCrLf;
  return out;
}

void ExportList(State& s) {
  const std::string path = ExportFilePath(s.IndexFilePath, "TXT");
  const std::string bytes = FormatList(s.CardTable);
  // 79 bytes from column 3: the last blank runs onto row 25, which is then blanked.
  WriteExportFile(
      s, [&] { s.files().Replace(path, bytes, ExportOptions(s)); },
      sjis::Lit("一覧形式ﾃｷｽﾄﾌｧｲﾙ ［") + ExportFileName(path) +
          sjis::Lit("］ を出力しました。何かｷｰを押してください。      "));
  ShowGuide(s, 1);
}

}  // namespace veln
