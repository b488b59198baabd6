/*
 * Rewrites Shift-JIS text so that different spellings compare equal, and looks for one such text
 * inside another. AppendNormalForm does all three steps in one pass: each character is looked up
 * in the pair table, and its replacement, or the character itself, goes through the half-width
 * table and upper-casing straight into the output. ReplaceSearchPairs and FoldHalfWidth do the
 * first two steps singly. A SearchPairs replaces nothing until Fill has run; the half-width table
 * is built on first use and then only read.
 */
#include "search/normal_form.h"

#include <algorithm>

#include "platform/sjis.h"

namespace veln {

namespace {

struct PairText {
  const char* from;  // UTF-8 source text
  const char* to;
};

// The constant list step 1's table is filled from, ending with its terminator.
constexpr PairText kPairList[] = {
    {"が", "か゛"}, {"ぎ", "き゛"}, {"ぐ", "く゛"}, {"げ", "け゛"}, {"ご", "こ゛"}, {"ざ", "さ゛"},
    {"じ", "し゛"}, {"ず", "す゛"}, {"ぜ", "せ゛"}, {"ぞ", "そ゛"}, {"だ", "た゛"}, {"ぢ", "ち゛"},
    {"づ", "つ゛"}, {"で", "て゛"}, {"ど", "と゛"}, {"ば", "は゛"}, {"び", "ひ゛"}, {"ぶ", "ふ゛"},
    {"べ", "へ゛"}, {"ぼ", "ほ゛"}, {"ぱ", "は゜"}, {"ぴ", "ひ゜"}, {"ぷ", "ふ゜"}, {"ぺ", "へ゜"},
    {"ぽ", "ほ゜"}, {"ガ", "カ゛"}, {"ギ", "キ゛"}, {"グ", "ク゛"}, {"ゲ", "ケ゛"}, {"ゴ", "コ゛"},
    {"ザ", "サ゛"}, {"ジ", "シ゛"}, {"ズ", "ス゛"}, {"ゼ", "セ゛"}, {"ゾ", "ソ゛"}, {"ダ", "タ゛"},
    {"ヂ", "チ゛"}, {"ヅ", "ツ゛"}, {"デ", "テ゛"}, {"ド", "ト゛"}, {"バ", "ハ゛"}, {"ビ", "ヒ゛"},
    {"ブ", "フ゛"}, {"ベ", "ヘ゛"}, {"ボ", "ホ゛"}, {"パ", "ハ゜"}, {"ピ", "ヒ゜"}, {"プ", "フ゜"},
    {"ペ", "ヘ゜"}, {"ポ", "ホ゜"}, {"ヴ", "ウ゛"}, {"一", "１"},   {"二", "２"},   {"三", "３"},
    {"四", "４"},   {"五", "５"},   {"六", "６"},   {"七", "７"},   {"八", "８"},   {"九", "９"},
    {"十", "１０"}, {"FF", ""},
};

// The half-width katakana of the kana in Unicode order: hiragana U+3041-U+3093
// (Shift-JIS 0x829F-0x82F1) and katakana U+30A1-U+30F3 (0x8340-0x8393, with
// no character at 0x837F) share it. A voiced letter gives its base letter:
// step 1 has split off the marks before this step sees them.
constexpr unsigned char kKanaHalf[83] = {
    0xA7, 0xB1, 0xA8, 0xB2, 0xA9, 0xB3, 0xAA, 0xB4, 0xAB, 0xB5,  // ぁあぃいぅうぇえぉお
    0xB6, 0xB6, 0xB7, 0xB7, 0xB8, 0xB8, 0xB9, 0xB9, 0xBA, 0xBA,  // かがきぎくぐけげこご
    0xBB, 0xBB, 0xBC, 0xBC, 0xBD, 0xBD, 0xBE, 0xBE, 0xBF, 0xBF,  // さざしじすずせぜそぞ
    0xC0, 0xC0, 0xC1, 0xC1, 0xAF, 0xC2, 0xC2, 0xC3, 0xC3, 0xC4, 0xC4,  // ただちぢっつづてでとど
    0xC5, 0xC6, 0xC7, 0xC8, 0xC9,                                      // なにぬねの
    0xCA, 0xCA, 0xCA, 0xCB, 0xCB, 0xCB, 0xCC, 0xCC, 0xCC,  // はばぱひびぴふぶぷ
    0xCD, 0xCD, 0xCD, 0xCE, 0xCE, 0xCE,                    // へべぺほぼぽ
    0xCF, 0xD0, 0xD1, 0xD2, 0xD3,                          // まみむめも
    0xAC, 0xD4, 0xAD, 0xD5, 0xAE, 0xD6,                    // ゃやゅゆょよ
    0xD7, 0xD8, 0xD9, 0xDA, 0xDB,                          // らりるれろ
    0xDC, 0xDC, 0xB2, 0xB4, 0xA6, 0xDD,                    // ゎわゐゑをん
};

// The 41 symbols of row 0x81 that have a single-byte counterpart.
constexpr std::pair<unsigned char, unsigned char> kSymbolHalf[] = {
    {0x40, 0x20}, {0x41, 0xA4}, {0x42, 0xA1}, {0x43, 0x2C}, {0x44, 0x2E}, {0x45, 0xA5},
    {0x46, 0x3A}, {0x47, 0x3B}, {0x48, 0x3F}, {0x49, 0x21}, {0x4A, 0xDE}, {0x4B, 0xDF},
    {0x4D, 0x60}, {0x4F, 0x5E}, {0x50, 0x7E}, {0x51, 0x5F}, {0x5B, 0xB0}, {0x5E, 0x2F},
    {0x62, 0x7C}, {0x66, 0x27}, {0x68, 0x22}, {0x69, 0x28}, {0x6A, 0x29}, {0x6D, 0x5B},
    {0x6E, 0x5D}, {0x6F, 0x7B}, {0x70, 0x7D}, {0x75, 0xA2}, {0x76, 0xA3}, {0x7B, 0x2B},
    {0x7C, 0x2D}, {0x81, 0x3D}, {0x83, 0x3C}, {0x84, 0x3E}, {0x8F, 0x5C}, {0x90, 0x24},
    {0x93, 0x25}, {0x94, 0x23}, {0x95, 0x26}, {0x96, 0x2A}, {0x97, 0x40},
};
// Pins the size of the list, so adding or dropping a symbol means changing this number too.
static_assert(std::size(kSymbolHalf) == 41);

// Rows 0x81, 0x82 and 0x83 by trail byte: the counterpart, or 0.
struct HalfWidthRows {
  // Starts as all zeros, so a trail byte that the constructor does not set reads as having no
  // counterpart.
  std::array<std::array<unsigned char, 256>, 3> row{};

  HalfWidthRows() {
    for (auto [trail, half] : kSymbolHalf) row[0][trail] = half;
    // Digits take trail bytes 0x4F to 0x58, capitals 0x60 to 0x79, small letters 0x81 to 0x9A and
    // hiragana 0x9F to 0xF1, so these loops never overwrite each other.
    for (int i = 0; i < 10; ++i) row[1][0x4F + i] = static_cast<unsigned char>('0' + i);
    for (int i = 0; i < 26; ++i) {
      row[1][0x60 + i] = static_cast<unsigned char>('A' + i);
      row[1][0x81 + i] = static_cast<unsigned char>('a' + i);
    }
    for (int i = 0; i < 83; ++i) row[1][0x9F + i] = kKanaHalf[i];
    for (int i = 0; i < 83; ++i) {
      int trail = 0x40 + i;
      // Index 62 gives 0x7E, 63 gives 0x80 and the last, 82, gives 0x93. The three katakana after
      // that lie beyond the shared list and are set one by one.
      if (trail >= 0x7F) ++trail;  // no character at 0x837F
      row[2][trail] = kKanaHalf[i];
    }
    row[2][0x94] = 0xB3;  // ヴ (its mark is split off by step 1)
    row[2][0x95] = 0xB6;  // ヵ
    row[2][0x96] = 0xB9;  // ヶ
  }
};

// Built once, at the first call. AppendNormalForm takes the reference before its loop and hands it
// down, so the check for first use is not made for each character.
const HalfWidthRows& HalfWidth() {
  static const HalfWidthRows rows;
  return rows;
}

inline unsigned char HalfWidthOfCode(const HalfWidthRows& rows, unsigned char lead,
                                     unsigned char trail) {
  // This test must come before the subtraction below, which would index outside the three rows for
  // any other lead byte.
  if (lead < 0x81 || lead > 0x83) return 0;
  return rows.row[lead - 0x81][trail];
}

inline char Upper(unsigned char b) {
  // Half-width katakana lie above 0x7F and pass unchanged; the unsigned parameter keeps them out
  // of the a to z range.
  return static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
}

// Steps 2 and 3 of the whole characters of `text`, written at `out`;
// returns the end of what was written (at most text.size() bytes).
inline char* FoldUpperInto(const HalfWidthRows& rows, std::string_view text, char* out) {
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // A lead byte with nothing after it is copied as a single byte, so the read of text[i + 1]
    // below stays inside the text.
    if (!sjis::IsLead(b) || i + 1 == size) {
      *out++ = Upper(b);
      ++i;
      continue;
    }
    unsigned char half = HalfWidthOfCode(rows, b, static_cast<unsigned char>(text[i + 1]));
    // Upper-casing comes after folding, so ａ first becomes a and then A.
    if (half != 0) {
      *out++ = Upper(half);
    } else {
      *out++ = text[i];
      *out++ = text[i + 1];
    }
    i += 2;
  }
  return out;
}

}  // namespace

SearchPairs::SearchPairs() = default;

// Can be called again at any time: the lead-byte index is cleared here and each block when it is
// handed out, so no slot of an earlier filling is seen.
void SearchPairs::Fill() {
  count_ = 0;
  block_count_ = 0;
  growth_ = 1;
  block_of_lead_.fill(0);
  for (const PairText& p : kPairList) {
    // The 61 pairs and the terminator fill the table exactly. A longer list would be cut off here,
    // before its terminator.
    if (count_ == kRoom) break;
    SearchPair& e = entries_[count_++];
    e.from = sjis::Lit(p.from);
    e.to = sjis::Lit(p.to);
    // The terminator has been stored and counted by now but gets no slot, so Entries shows it and
    // no lookup finds it.
    if (e.from == "FF") break;
    // An entry whose first text is not exactly one character stays in the table without a slot.
    if (e.from.empty() || e.from.size() != sjis::CharBytes(e.from, 0)) continue;
    // Rounded up, so the bound holds for odd lengths too: か゛ for が gives (4 + 1) / 2 = 2, １ for 一
    // gives (2 + 1) / 2 = 1. AppendNormalForm sizes its buffer by the largest of these.
    growth_ = std::max(growth_, (e.to.size() + e.from.size() - 1) / e.from.size());
    unsigned char lead = e.from.size() == 2 ? static_cast<unsigned char>(e.from[0]) : 0;
    unsigned char trail = static_cast<unsigned char>(e.from.back());
    // Zero means no block yet, so the number stored is the block's index plus one. An entry opens
    // at most one block, so kRoom blocks are enough.
    if (block_of_lead_[lead] == 0) {
      blocks_[block_count_].fill(0);
      block_of_lead_[lead] = static_cast<std::uint8_t>(++block_count_);
    }
    std::uint8_t& slot = blocks_[block_of_lead_[lead] - 1u][trail];
    // The first entry for a character wins. count_ was already raised for this entry, so it is the
    // index plus one that FindCode expects.
    if (slot == 0) slot = static_cast<std::uint8_t>(count_);
  }
}

const SearchPair* SearchPairs::Find(std::string_view one_char) const {
  if (one_char.empty() || one_char.size() > 2) return nullptr;
  if (one_char.size() == 1) return FindCode(0, static_cast<unsigned char>(one_char[0]));
  return FindCode(static_cast<unsigned char>(one_char[0]), static_cast<unsigned char>(one_char[1]));
}

std::string ReplaceSearchPairs(const SearchPairs& pairs, std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sjis::CharBytes(text, i);
    std::string_view ch = text.substr(i, n);
    const SearchPair* p = pairs.Find(ch);
    // A replacement is not looked up again, and a character without a pair is copied as it is: 三丁目
    // gives ３丁目.
    out += p ? std::string_view(p->to) : ch;
    i += n;
  }
  return out;
}

unsigned char HalfWidthOf(std::string_view one_char) {
  if (one_char.size() != 2) return 0;
  return HalfWidthOfCode(HalfWidth(), static_cast<unsigned char>(one_char[0]),
                         static_cast<unsigned char>(one_char[1]));
}

// Needs text that has been through ReplaceSearchPairs: on its own it turns が into ｶ and the mark
// is lost, while か゛ gives ｶﾞ.
std::string FoldHalfWidth(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sjis::CharBytes(text, i);
    unsigned char half = HalfWidthOf(text.substr(i, n));
    if (half != 0) {
      out += static_cast<char>(half);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

// Leaves what `out` already holds and writes after it. `text` must not be a view into `out`, since
// the resize can move the buffer. For がa the pair か゛ is folded to ｶﾞ and a becomes A, three bytes
// in all.
void AppendNormalForm(const SearchPairs& pairs, std::string_view text, std::string& out) {
  const HalfWidthRows& rows = HalfWidth();
  // Steps 2 and 3 never lengthen a text; step 1 at most by the table's growth.
  const std::size_t start = out.size();
  const std::size_t size = text.size();
  // Makes room for the longest possible result at once: three bytes with a growth of 2 get six.
  // The raw pointer `w` stays good because nothing resizes `out` until the loop has ended.
  out.resize(start + pairs.growth_ * size);
  char* w = out.data() + start;
  for (std::size_t i = 0; i < size;) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (!sjis::IsLead(b) || i + 1 == size) {
      const SearchPair* p = pairs.FindCode(0, b);
      if (p) {
        w = FoldUpperInto(rows, p->to, w);
      } else {
        *w++ = Upper(b);
      }
      ++i;
      continue;
    }
    unsigned char t = static_cast<unsigned char>(text[i + 1]);
    if (const SearchPair* p = pairs.FindCode(b, t)) {
      w = FoldUpperInto(rows, p->to, w);
    } else if (unsigned char half = HalfWidthOfCode(rows, b, t)) {
      *w++ = Upper(half);
    } else {
      *w++ = static_cast<char>(b);
      *w++ = static_cast<char>(t);
    }
    i += 2;
  }
  // Cuts off the unused part of that room, so the length is what was really written.
  out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string NormalForm(const SearchPairs& pairs, std::string_view text) {
  std::string out;
  // With the table's growth of 2 this is all the room AppendNormalForm asks for, so it need not
  // allocate again.
  out.reserve(text.size() * 2);
  AppendNormalForm(pairs, text, out);
  return out;
}

bool NormalFormContains(std::string_view field, std::string_view key) {
  // Refusing a longer key here also keeps the unsigned subtraction below from wrapping round.
  if (field.empty() || key.empty() || key.size() > field.size()) return false;
  const std::size_t last = field.size() - key.size();
  // Moving by whole characters keeps a key from matching at a trail byte: 表 is 0x95 0x5C, and a
  // key of 0x5C is not found in it. For ABC and the key BC, `last` is 1 and the match is at 1.
  for (std::size_t i = 0; i <= last; i += sjis::CharBytes(field, i)) {
    if (field[i] == key[0] && field.compare(i, key.size(), key) == 0) return true;
  }
  return false;
}

}  // namespace veln
