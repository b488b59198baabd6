#include "store/index_format.h"

#include <algorithm>

#include "platform/sjis.h"
#include "store/text_lines.h"

namespace veln {

const std::array<std::string_view, kIndexFileCount>& IndexFileNames() {
  static const std::array<std::string_view, kIndexFileCount> names = {
      "ADRS_J2.DAT", "ADRS_A2.DAT", "ADRS_K2.DAT", "ADRS_S2.DAT", "ADRS_T2.DAT",
      "ADRS_N2.DAT", "ADRS_H2.DAT", "ADRS_M2.DAT", "ADRS_Y2.DAT"};
  return names;
}

const std::string& IndexLabel(int n) {
  static const char* const labels[kIndexFileCount] = {
      "    ［ 常用 ］    ", "    ［ あ行 ］    ", "  ［ か・が行 ］  ",
      "  ［ さ・ざ行 ］  ", "  ［ た・だ行 ］  ", "    ［ な行 ］    ",
      "［ は・ば・ぱ行 ］", "    ［ ま行 ］    ", "［ や・ら・わ行 ］"};
  return sjis::Lit(labels[n]);
}

namespace {

// Fills `count` cards from the reader; fields past the text's end are empty.
template <typename Cards>
void ReadCards(std::string_view bytes, Cards& cards, int count) {
  LineReader reader(bytes.substr(0, std::min(bytes.size(), kIndexReadLimit)), kIndexLineLimit);
  for (int c = 0; c < count; ++c) {
    for (auto& field : cards[static_cast<std::size_t>(c)]) {
      if (reader.AtEnd()) {
        field.clear();
        continue;
      }
      reader.NextInto(field);
      // Only a last line without CR can end in LF. Such a field cannot be
      // saved: the CR LF written after it would read back as part of it,
      // and every later field with it. Its trailing LFs are dropped.
      if (reader.AtEnd()) {
        while (!field.empty() && field.back() == '\n') field.pop_back();
      }
    }
  }
}

}  // namespace

std::array<Card, kCardCount> ParseIndexFile(std::string_view bytes) {
  std::array<Card, kCardCount> cards;
  ReadCards(bytes, cards, kCardCount);
  return cards;
}

void ParseIndexFileInto(std::string_view bytes, CardRows& table) {
  ReadCards(bytes, table, kCardCount);
}

std::string FormatIndexFile(const CardRows& table) {
  std::size_t size = 0;
  for (int i = 0; i < kCardCount; ++i)
    for (const auto& f : table[static_cast<std::size_t>(i)]) size += f.size() + 2;
  std::string out(size, '\0');
  char* at = out.data();
  for (int i = 0; i < kCardCount; ++i) {
    for (const auto& f : table[static_cast<std::size_t>(i)]) {
      at = std::copy(f.begin(), f.end(), at);
      *at++ = '\r';
      *at++ = '\n';
    }
  }
  return out;
}

std::string EmptyIndexFile() {
  std::string out;
  out.reserve(kIndexLines * 2);
  for (int i = 0; i < kIndexLines; ++i) out += "\r\n";
  return out;
}

}  // namespace veln
