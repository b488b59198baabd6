// The normal form the search compares texts in.
//
// A text is brought to its normal form in three steps, each character by
// character (a double-byte Shift-JIS character counts as one):
//   1. pair replacement: voiced and semi-voiced kana become the base letter
//      followed by the separate mark (が to か゛, ぱ to は゜, ヴ to ウ゛), and
//      the kanji numerals 一 to 九 become １ to ９, 十 becomes １０;
//   2. half-width folding: full-width digits, letters, kana and 41 symbols
//      become their single-byte counterparts; everything else stays;
//   3. upper case: single-byte a-z become A-Z.
// So がっこう, ガッコウ and ｶﾞｯｺｳ are all ｶﾞｯｺｳ, and 三丁目 is 3丁目.
//
// Every step keeps whole characters, so the normal form of a text is the
// normal forms of its characters one after the other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace veln {

struct SearchPair {
  std::string from;  // one character
  std::string to;
};

// The substitution table of step 1. It is filled afresh from the program's
// constant list at the start of every search: 61 pairs, read in order up to
// the terminating pair ("FF", empty), which stays in the table as its last
// entry. A one-character text never equals "FF", so the terminator never
// replaces anything.
class SearchPairs {
 public:
  static constexpr std::size_t kRoom = 62;

  // An empty table; Fill() makes it usable.
  SearchPairs();
  void Fill();

  std::span<const SearchPair> Entries() const { return {entries_.data(), count_}; }
  // The first entry whose first text is this one character, or nullptr.
  const SearchPair* Find(std::string_view one_char) const;

 private:
  static constexpr std::size_t Key(std::string_view one_char) {
    return one_char.size() == 1 ? static_cast<unsigned char>(one_char[0])
                                : (static_cast<std::size_t>(static_cast<unsigned char>(one_char[0])) << 8) |
                                      static_cast<unsigned char>(one_char[1]);
  }

  std::array<SearchPair, kRoom> entries_;
  std::size_t count_ = 0;
  // For every character code, 1 + the index of the first entry that
  // replaces it, or 0: the lookup of the first matching entry in one step.
  std::array<std::uint8_t, 0x10000> first_{};
};

// Step 1.
std::string ReplaceSearchPairs(const SearchPairs& pairs, std::string_view text);

// Step 2 for one character: its single-byte counterpart, or 0 if it has none
// (single-byte characters and unlisted double-byte ones stay as they are).
unsigned char HalfWidthOf(std::string_view one_char);
// Step 2 over a text.
std::string FoldHalfWidth(std::string_view text);

// The three steps. AppendNormalForm adds to `out` (no allocation once `out`
// has room).
void AppendNormalForm(const SearchPairs& pairs, std::string_view text, std::string& out);
std::string NormalForm(const SearchPairs& pairs, std::string_view text);

// True when `key` occurs in `field`, both in normal form, starting at a
// character boundary of `field`. An empty field never matches, and an empty
// key (never searched for) matches nothing.
bool NormalFormContains(std::string_view field, std::string_view key);

}  // namespace veln
