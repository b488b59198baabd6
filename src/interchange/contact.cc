/*
 * Decides which of the nine indexes a contact belongs to, and turns a card into a contact. An
 * index number is a position shared by the titles, the letters and the file names, so those tables
 * have to keep one order. TargetIndex tries its sources from the most explicit to the weakest and
 * takes the first that yields an index.
 */
#include "interchange/contact.h"

#include "platform/sjis.h"
#include "store/index_format.h"

namespace veln::card {

const std::array<std::string_view, kIndexCount>& IndexTitles() {
  static const std::array<std::string_view, kIndexCount> titles = {
      "常用", "あ", "か・が", "さ・ざ", "た・だ", "な", "は・ば・ぱ", "ま", "や・ら・わ"};
  return titles;
}

std::string IndexDescription(int n) {
  const auto i = static_cast<std::size_t>(n);
  return std::string(IndexFileNames()[i]) + " (" + std::string(IndexTitles()[i]) + ")";
}

namespace {

// Folds only a to z; bytes of other characters have to match exactly.
bool SameAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<int> IndexOfCategory(std::string_view utf8) {
  utf8 = TrimBlanks(utf8);
  for (int n = 0; n < kIndexCount; ++n) {
    std::string_view title = IndexTitles()[static_cast<std::size_t>(n)];
    // 行 takes three bytes in UTF-8, hence the + 3: "か・が行" gives 2 like "か・が", while "か行" matches
    // nothing.
    if (utf8 == title ||
        (utf8.size() == title.size() + 3 && utf8.substr(0, title.size()) == title &&
         utf8.substr(title.size()) == "行"))
      return n;
  }
  return std::nullopt;
}

// Also takes letters and file names, which IndexOfCategory leaves out so that a contact's category
// "J" does not choose an index.
std::optional<int> IndexOfName(std::string_view utf8) {
  utf8 = TrimBlanks(utf8);
  if (auto n = IndexOfCategory(utf8)) return n;
  for (int n = 0; n < kIndexCount; ++n) {
    if (SameAsciiCase(utf8, kIndexLetters.substr(static_cast<std::size_t>(n), 1)) ||
        SameAsciiCase(utf8, IndexFileNames()[static_cast<std::size_t>(n)]))
      return n;
  }
  return std::nullopt;
}

namespace {

// Small and voiced kana lie between the plain ones in Unicode, so one range covers a whole row.
// Row 8 gathers や, ら and わ.
std::optional<int> RowOfHiragana(char32_t c) {
  if (c >= 0x3041 && c <= 0x304A) return 1;  // ぁ-お
  if (c >= 0x304B && c <= 0x3054) return 2;  // か-ご
  if (c >= 0x3055 && c <= 0x305E) return 3;  // さ-ぞ
  if (c >= 0x305F && c <= 0x3069) return 4;  // た-ど, っ
  if (c >= 0x306A && c <= 0x306E) return 5;  // な-の
  if (c >= 0x306F && c <= 0x307D) return 6;  // は-ぽ
  if (c >= 0x307E && c <= 0x3082) return 7;  // ま-も
  if (c >= 0x3083 && c <= 0x3093) return 8;  // ゃ-よ, ら-ろ, ゎ-ん
  if (c == 0x3094) return 1;                 // ゔ
  if (c == 0x3095 || c == 0x3096) return 2;  // ゕ ゖ
  return std::nullopt;
}

// The long-vowel mark U+FF70 lies inside the range the caller lets through and ends as nullopt
// here.
std::optional<int> RowOfHalfWidth(char32_t c) {
  if (c == 0xFF66) return 8;                 // ｦ
  if (c >= 0xFF67 && c <= 0xFF6B) return 1;  // ｧ-ｫ
  if (c >= 0xFF6C && c <= 0xFF6E) return 8;  // ｬ-ｮ
  if (c == 0xFF6F) return 4;                 // ｯ
  if (c >= 0xFF71 && c <= 0xFF75) return 1;  // ｱ-ｵ
  if (c >= 0xFF76 && c <= 0xFF7A) return 2;  // ｶ-ｺ
  if (c >= 0xFF7B && c <= 0xFF7F) return 3;  // ｻ-ｿ
  if (c >= 0xFF80 && c <= 0xFF84) return 4;  // ﾀ-ﾄ
  if (c >= 0xFF85 && c <= 0xFF89) return 5;  // ﾅ-ﾉ
  if (c >= 0xFF8A && c <= 0xFF8E) return 6;  // ﾊ-ﾎ
  if (c >= 0xFF8F && c <= 0xFF93) return 7;  // ﾏ-ﾓ
  if (c >= 0xFF94 && c <= 0xFF9D) return 8;  // ﾔ-ﾖ, ﾗ-ﾛ, ﾜ, ﾝ
  return std::nullopt;
}

}  // namespace

// The first character that is not a blank decides alone; kana after a kanji are not looked at.
std::optional<int> RowOfReading(std::string_view utf8) {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = sjis::NextUtf8(utf8, pos);
    if (c == ' ' || c == '\t' || c == 0x3000) continue;
    if (c >= 0x3041 && c <= 0x3096) return RowOfHiragana(c);
    // Katakana lie 0x60 above their hiragana: ガ (U+30AC) becomes が (U+304C), row 2. ヷ to ヺ have no
    // such partner and are handled next.
    if (c >= 0x30A1 && c <= 0x30F6) return RowOfHiragana(c - 0x60);
    if (c >= 0x30F7 && c <= 0x30FA) return 8;  // ヷ-ヺ
    if (c >= 0xFF66 && c <= 0xFF9D) return RowOfHalfWidth(c);
    return std::nullopt;
  }
  return std::nullopt;
}

// Categories and readings that name no index are passed over, not taken as index 0; only when the
// name fails too does 0 apply.
int TargetIndex(const Contact& c) {
  if (c.index) return *c.index;
  for (const auto& cat : c.categories)
    if (auto n = IndexOfCategory(cat)) return *n;
  for (const auto& r : c.readings)
    if (auto n = RowOfReading(r)) return *n;
  if (auto n = RowOfReading(c.name)) return *n;
  return 0;
}

Contact ContactOfCard(const Card& card, bool* undecodable) {
  bool bad = false;
  auto text = [&](Field f) {
    std::string s = sjis::ToUtf8(card[f]);
    // These three bytes are U+FFFD in UTF-8, taken as the mark of bytes that could not be decoded.
    // The contact is still returned; the caller learns of it through the flag, which may be null.
    if (s.find("\xEF\xBF\xBD") != std::string::npos) bad = true;
    return s;
  };
  Contact c;
  c.name = text(kName);
  c.tel = text(kTel);
  c.fax = text(kFax);
  c.postal_code = text(kPostalCode);
  c.address = text(kAddress);
  c.note = text(kFreeLine);
  if (undecodable) *undecodable = bad;
  return c;
}

}  // namespace veln::card
