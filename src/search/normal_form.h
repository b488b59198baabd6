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
  friend void AppendNormalForm(const SearchPairs&, std::string_view, std::string&);
  // The first entry for a character (lead byte 0 for a single byte), or nullptr.
  const SearchPair* FindCode(unsigned char lead, unsigned char trail) const {
    std::uint8_t block = block_of_lead_[lead];
    if (block == 0) return nullptr;
    std::uint8_t slot = blocks_[block - 1u][trail];
    return slot == 0 ? nullptr : &entries_[slot - 1u];
  }

  std::array<SearchPair, kRoom> entries_;
  std::size_t count_ = 0;
  // The lookup of the first matching entry in two steps: by the lead byte
  // (0 for single-byte characters) to a block of 256 slots, and by the
  // trail byte (or the single byte) to 1 + the entry's index, or 0. Only
  // the lead bytes that some entry uses have a block, so the table stays
  // small enough to sit in the cache.
  std::array<std::uint8_t, 256> block_of_lead_{};
  std::array<std::array<std::uint8_t, 256>, kRoom> blocks_{};
  std::size_t block_count_ = 0;
  // How many times its length a character's replacement is at most.
  std::size_t growth_ = 1;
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
