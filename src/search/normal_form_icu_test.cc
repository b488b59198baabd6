// The half-width folding checked against an independent oracle: ICU's
// transliterators Hiragana-Katakana then Fullwidth-Halfwidth, run over
// every double-byte code of CP932.
#include <gtest/gtest.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/sjis.h"
#include "search/normal_form.h"

namespace veln {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

class IcuOracle {
 public:
  IcuOracle() {
    UErrorCode status = U_ZERO_ERROR;
    t_.reset(icu::Transliterator::createInstance("Hiragana-Katakana; Fullwidth-Halfwidth",
                                                 UTRANS_FORWARD, status));
    if (U_FAILURE(status)) t_.reset();
  }
  bool ok() const { return t_ != nullptr; }

  // The code's half-width form by ICU, in Shift-JIS single bytes; or the
  // code itself when ICU has none: it left the character alone, or its
  // result is something Shift-JIS holds only as a double-byte character
  // (ゝ to ヽ, ￢ to ¬) or not at all (the half-width arrows, ¢, £).
  std::string Fold(std::string_view code, char32_t c) const {
    icu::UnicodeString u = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(&c), 1);
    t_->transliterate(u);
    if (u.length() == U16_LENGTH(c) && u.char32At(0) == static_cast<UChar32>(c))
      return std::string(code);  // not re-encoded: CP932 has duplicate codes
    std::string utf8;
    u.toUTF8String(utf8);
    auto bytes = sjis::FromUtf8(utf8);
    if (!bytes) return std::string(code);
    for (std::size_t i = 0; i < bytes->size(); ++i)
      if (sjis::IsLead((*bytes)[i])) return std::string(code);
    return *bytes;
  }

 private:
  std::unique_ptr<icu::Transliterator> t_;
};

// Where our folding and ICU's differ on purpose, with the reason.
const std::map<std::string, const char*>& ListedExceptions() {
  static const std::map<std::string, const char*> list = {
      // Kana the half-width set lacks: we fold them to the nearest letter, ICU keeps them.
      {"82EC", "ゎ to ﾜ"},
      {"838E", "ヮ to ﾜ"},
      {"82EE", "ゐ to ｲ"},
      {"8390", "ヰ to ｲ"},
      {"82EF", "ゑ to ｴ"},
      {"8391", "ヱ to ｴ"},
      {"8395", "ヵ to ｶ"},
      {"8396", "ヶ to ｹ"},
      // Symbols of our table that ICU does not fold.
      {"814A", "゛ to ﾞ (ICU folds only the combining mark)"},
      {"814B", "゜ to ﾟ (ICU folds only the combining mark)"},
      {"8150", "￣ to ~ (ICU gives ¯, which Shift-JIS lacks)"},
      {"8166", "’ to '"},
      {"8168", "” to \""},
      // Full-width forms ICU folds and our table keeps double-byte.
      {"815F", "＼ stays"},
      {"8160", "～ stays"},
      {"EEFB", "＇ stays"},
      {"EEFC", "＂ stays"},
      {"FA56", "＇ stays"},
      {"FA57", "＂ stays"},
      // Squared words, which ICU spells out in half-width katakana: no single counterpart.
      {"875F", "㍉"},
      {"8760", "㌔"},
      {"8761", "㌢"},
      {"8762", "㍍"},
      {"8763", "㌘"},
      {"8764", "㌧"},
      {"8765", "㌃"},
      {"8766", "㌶"},
      {"8767", "㍑"},
      {"8768", "㍗"},
      {"8769", "㌍"},
      {"876A", "㌦"},
      {"876B", "㌣"},
      {"876C", "㌫"},
      {"876D", "㍊"},
      {"876E", "㌻"},
  };
  return list;
}

TEST(HalfWidthOracle, AgreesWithIcuOnEveryDoubleByteCode) {
  IcuOracle icu;
  ASSERT_TRUE(icu.ok());
  SearchPairs pairs;
  pairs.Fill();

  int codes = 0;
  int voiced = 0;
  std::map<std::string, std::string> differ;  // code -> what each side gave
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!sjis::IsLead(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      auto c = sjis::Decode(code);
      if (!c) continue;
      ++codes;
      std::string want = icu.Fold(code, *c);
      std::string ours = FoldHalfWidth(code);
      if (ours == want) continue;
      const SearchPair* pair = pairs.Find(code);
      if (pair != nullptr && HalfWidthOf(code) != 0) {
        // A voiced or semi-voiced kana: folding alone drops its mark, since
        // pair replacement always splits it off first. The two steps
        // together must give what ICU gives.
        ++voiced;
        EXPECT_EQ(Hex(FoldHalfWidth(pair->to)), Hex(want)) << sjis::ToUtf8(code);
        continue;
      }
      differ[Hex(code)] = sjis::ToUtf8(code) + ": ours " + Hex(ours) + ", ICU " + Hex(want);
    }
  }
  EXPECT_EQ(codes, 9680);  // every character of CP932 with a double-byte code
  EXPECT_EQ(voiced, 51);   // が-ぽ, ガ-ポ and ヴ

  for (const auto& [code, what] : differ)
    EXPECT_TRUE(ListedExceptions().count(code)) << "unlisted difference " << code << " " << what;
  for (const auto& [code, why] : ListedExceptions())
    EXPECT_TRUE(differ.count(code)) << "listed " << code << " (" << why << ") now agrees with ICU";
}

}  // namespace
}  // namespace veln
