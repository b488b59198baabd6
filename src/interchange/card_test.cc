// The conversion library: readings, the vCard and CSV readers and writers,
// and the import plan.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "interchange/charset.h"
#include "interchange/csv.h"
#include "interchange/import.h"
#include "interchange/vcard.h"
#include "platform/sjis.h"

namespace veln::card {
namespace {

// Opened in binary so that CRLF and charset bytes reach the reader unchanged. A file that cannot
// be opened gives an empty text, which ReadVcards refuses with "no vCard".
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(VELN_SOURCE_DIR) + "/tests/data/card/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The cases sit on the edges of the kana ranges: small and voiced kana, katakana, and half-width
// kana, where a voiced sound is two characters and the first alone decides ("ｶﾞ" goes by ｶ, row
// 2). Long-vowel and repetition marks have no row of their own, and leading blanks, full-width
// ones too, are passed over.
TEST(CardReading, RowOfTheFirstKana) {
  struct Case {
    const char* reading;
    std::optional<int> row;
  } cases[] = {
      {"あべ", 1},    {"ぉ", 1},        {"ヴァイオリン", 1},
      {"ゔ", 1},      {"ｱｵｷ", 1},       {"ｧ", 1},
      {"かとう", 2},  {"ガクト", 2},    {"ヶ", 2},
      {"ｷﾑﾗ", 2},     {"ｶﾞ", 2},        {"ざいつ", 3},
      {"ｻﾄｳ", 3},     {"ぢ", 4},        {"っ", 4},
      {"ﾀﾅｶ", 4},     {"ｯ", 4},         {"なかむら", 5},
      {"ﾉﾑﾗ", 5},     {"ぱく", 6},      {"ビル", 6},
      {"ﾎﾝﾀﾞ", 6},    {"ﾊﾟｸ", 6},       {"もり", 7},
      {"ﾏﾂﾓﾄ", 7},    {"ゃ", 8},        {"よしだ", 8},
      {"ロペス", 8},  {"わだ", 8},      {"ゐ", 8},
      {"を", 8},      {"ん", 8},        {"ヷ", 8},
      {"ｦ", 8},       {"ﾝ", 8},         {"ﾜﾀﾅﾍﾞ", 8},
      {"ｬ", 8},       {" 　かとう", 2}, {"山田", {}},
      {"Yamada", {}}, {"ー", {}},       {"ｰ", {}},
      {"", {}},       {"〃", {}},       {"ゝ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RowOfReading(c.reading), c.row) << c.reading;
}

// One contact gains a stronger source at each step while the weaker ones stay set, so each
// expectation also shows that the new source wins over those below it.
TEST(CardReading, TargetIndexTakesCategoryThenReadingThenName) {
  Contact c;
  c.name = "山田 太郎";
  EXPECT_EQ(TargetIndex(c), 0);  // no kana anywhere: 常用
  c.name = "やまだ";
  EXPECT_EQ(TargetIndex(c), 8);
  c.readings = {"Yamada", "かわい"};  // the first reading with kana decides
  EXPECT_EQ(TargetIndex(c), 2);
  // "友人" names no index and is passed over; the second category matches because a title may carry
  // a trailing 行.
  c.categories = {"友人", "は・ば・ぱ行"};
  EXPECT_EQ(TargetIndex(c), 6);
  c.index = 4;  // a CSV's column
  EXPECT_EQ(TargetIndex(c), 4);
  EXPECT_EQ(IndexOfName("y"), 8);
  EXPECT_EQ(IndexOfName("adrs_k2.dat"), 2);
  EXPECT_EQ(IndexOfName("常用"), 0);
  EXPECT_EQ(IndexOfCategory("J"), std::nullopt);  // a letter names no category
}

TEST(CardVcardWriter, FoldsAt75OctetsWithoutSplittingACharacter) {
  // The first 73 bytes are ASCII, so the three-byte あ would end at byte 76. The first line
  // therefore has to break after 73 bytes, not 75, to keep the character whole.
  std::string line =
      "NOTE:" + std::string(68, 'a') + "あいうえおかきくけこさしすせそたちつてとなにぬねの";
  const std::string folded = FoldLine(line);
  std::string unfolded;
  std::size_t start = 0;
  // Undoes the folding by hand: cuts at each CRLF and drops the one leading blank of every line
  // but the first. That blank counts towards the 75 bytes, and a last line without CRLF fails the
  // assertion.
  while (start < folded.size()) {
    std::size_t end = folded.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string_view phys(folded.data() + start, end - start);
    EXPECT_LE(phys.size(), 75u);
    EXPECT_TRUE(IsUtf8(phys.substr(start == 0 ? 0 : 1))) << phys;
    unfolded += start == 0 ? phys : phys.substr(1);
    start = end + 2;
  }
  EXPECT_EQ(unfolded, line);
  EXPECT_EQ(FoldLine(std::string(75, 'x')), std::string(75, 'x') + "\r\n");
  // One byte over the limit: 75 stay on the first line, and the 76th follows the folding blank on
  // the second.
  EXPECT_EQ(FoldLine(std::string(76, 'x')), std::string(75, 'x') + "\r\n x\r\n");
}

// The values hold each character that needs a backslash, and a note whose half-width kana,
// full-width blank and trailing blanks have to survive the trip in both versions.
TEST(CardVcardWriter, EscapesAndReadsBack) {
  Contact c;
  c.name = "a,b;c\\d";
  c.tel = "03-1234";
  c.fax = "03-9999";
  c.postal_code = "100-0001";
  c.address = "東京都;千代田区,1";
  c.note = "ﾊﾝｶｸ　全角  ";
  EXPECT_EQ(EscapeText("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
  for (auto v : {VcardVersion::k30, VcardVersion::k40}) {
    const std::string out = FormatVcards({{3, c}}, v);
    EXPECT_NE(out.find("CATEGORIES:さ・ざ\r\n"), std::string::npos);
    auto back = ReadVcards(out, "x.vcf");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, c.name);
    EXPECT_EQ(back[0].tel, c.tel);
    EXPECT_EQ(back[0].fax, c.fax);
    EXPECT_EQ(back[0].postal_code, c.postal_code);
    EXPECT_EQ(back[0].address, c.address);
    EXPECT_EQ(back[0].note, c.note);
    // The name has no kana and would give index 0, so 3 can only come back through the CATEGORIES
    // line checked above.
    EXPECT_EQ(TargetIndex(back[0]), 3);
  }
}

// The card a contact becomes, in UTF-8: name|tel|fax|postal|address|free -> index.
std::string Planned(const Placement& p) {
  // Placements hold Shift-JIS, so each field is turned back into UTF-8 for comparison. There are
  // always five bars; an empty field shows as two bars side by side.
  std::string s;
  for (int f = 0; f < kFieldCount; ++f)
    s += (f ? "|" : "") + sjis::ToUtf8(p.fields[static_cast<std::size_t>(f)]);
  return s + " -> " + std::to_string(p.index);
}

// Plans one fixture against an empty book, so neither a full index nor an earlier card can affect
// the result. The static vector is overwritten by every call; only the finished strings are handed
// out.
std::vector<std::string> PlanOf(const std::string& file) {
  auto contacts = ReadVcards(Fixture(file), file);
  static std::vector<Contact> keep;
  keep = contacts;
  BookCards empty;
  auto plan = PlanImport(empty, keep, OnProblem::kStop);
  std::vector<std::string> out;
  for (const auto& p : plan.placements) {
    // The message is evaluated only when the expectation fails, that is when problems has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(p.problems.empty()) << Planned(p) << ": " << p.problems.front();
    out.push_back(Planned(p));
  }
  return out;
}

// Both names start with kanji, which give no row, so 3 and 8 have to come from another part of the
// card.
TEST(CardVcardReader, JapanesePhoneVcard21) {
  EXPECT_EQ(
      PlanOf("phone_21.vcf"),
      (std::vector<std::string>{"佐藤 次郎|090-1234-5678|03-3333-4445|154-0015|世田谷区桜新町1-2-3 "
                                "ソフトハイツ101号|会社の同期 -> 3",
                                "渡辺 健|0120-000-111||||表示テスト -> 8"}));
}

TEST(CardVcardReader, Vcard30) {
  EXPECT_EQ(
      PlanOf("phone_30.vcf"),
      (std::vector<std::string>{
          "伊藤 美咲|03-5555-0000|03-5555-0001|100-0005|東京都 千代田区丸の内1-1|"
          "この行は七十五オクテットを超えるので折り返されて、次の行は空白で始まります。 -> 1",
          "中村 修|011-222-3333||||札幌の親戚 -> 5",
          "Alice Brown, PhD|+1 555 0100||94105|Suite 5, 1 Market St, San Francisco, CA| -> 0"}));
}

// "マツモト商店" starts with kana: マ (U+30DE) less 0x60 is U+307E, row 7. "森 健太" offers no kana and
// falls back to index 0.
TEST(CardVcardReader, Vcard40) {
  EXPECT_EQ(
      PlanOf("phone_40.vcf"),
      (std::vector<std::string>{
          "小林 直樹|+81-3-1111-2222|03-1111-2223|104-0061|東京都 中央区銀座1-1|メモ の二行目 -> 2",
          "マツモト商店|06-7777-8888|||| -> 7", "森 健太||||| -> 0"}));
}

TEST(CardVcardReader, AbookAndKhardExports) {
  EXPECT_EQ(
      PlanOf("abook_export.vcf"),
      (std::vector<std::string>{
          "鈴木 一郎|06-1111-2222|06-1111-3333|530-0001|大阪府大阪市北区梅田1-2-3|取引先 -> 0",
          "Jane Doe|+44 7700 900000||SW1A 1AA|12 High Street, London| -> 0"}));
  EXPECT_EQ(PlanOf("khard_export.vcf"),
            (std::vector<std::string>{"高橋 花子|045-123-4567|045-123-4568|222-0033|神奈川県 "
                                      "横浜市 港北区新横浜2-3-4|大学の友人 -> 2"}));
}

// Each case pins both the reported line and a part of the message. A card without its end is
// reported at its BEGIN line, even when another BEGIN follows; the other errors inside a card are
// reported at the property at fault. The UTF-8 cases are a wrong second byte, a character cut
// short and an encoded surrogate.
TEST(CardVcardReader, BadInputNamesTheLine) {
  // 11 MiB in one property, well past the 4 MiB the message names.
  const std::string big(11u << 20, 'x');
  struct Case {
    std::string bytes;
    int line;
    const char* says;
  } cases[] = {
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a\r\n", 1, "no END:VCARD"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:a\r\nBEGIN:VCARD\r\nFN:b\r\nEND:VCARD\r\n", 1,
       "no END:VCARD"},
      {"BEGIN:VCARD\r\nFN:a\r\nNOTE:" + big + "\r\nEND:VCARD\r\n", 3, "longer than 4 MiB"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KLINGON:x\r\nEND:VCARD\r\n", 3,
       "\"KLINGON\" is unknown"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xC3\x28\r\nEND:VCARD\r\n", 3, "not valid UTF-8"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xE3\x81\r\nEND:VCARD\r\n", 3, "not valid UTF-8"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:\xED\xA0\x80\r\nEND:VCARD\r\n", 3,
       "not valid UTF-8"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:abc=\r\nEND:VCARD\r\n", 3,
       "soft line break"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:abc=", 3, "soft line break"},
      {"BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=G1\r\nEND:VCARD\r\n", 3,
       "hex digits"},
      {"BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE;ENCODING=b:@@@\r\nEND:VCARD\r\n", 3, "not base64"},
      {"BEGIN:VCARD\r\nVERSION:5.0\r\nEND:VCARD\r\n", 2, "version \"5.0\""},
      {"BEGIN:VCARD\r\nFN\r\nEND:VCARD\r\n", 2, "without a colon"},
      {"hello\r\n", 1, "outside a vCard"},
      {"", 1, "no vCard"},
  };
  for (const auto& c : cases) {
    // ADD_FAILURE is reached only when the reader accepts the bytes. The text is cut to 80 bytes
    // so that the 11 MiB case cannot flood the log.
    try {
      ReadVcards(c.bytes, "bad.vcf");
      ADD_FAILURE() << "read: " << c.bytes.substr(0, 80);
    } catch (const InputError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(CardCsv, RoundTripAndRfc4180) {
  Contact a;
  a.name = "山田 \"たろう\"";
  a.tel = "03,1";
  a.note = " 前後の空白 ";
  Contact b;
  b.name = "B";
  const std::string csv = FormatCsv({{8, a}, {0, b}});
  // Quotes appear only where needed: around a field with a comma, a double quote (doubled inside)
  // or blanks at its ends. The index is written as its title, not its number.
  EXPECT_EQ(csv,
            "Name,Tel,Fax,PostalCode,Address,FreeLine,Index\r\n"
            "\"山田 \"\"たろう\"\"\",\"03,1\",,,,\" 前後の空白 \",や・ら・わ\r\n"
            "B,,,,,,常用\r\n");
  ASSERT_TRUE(LooksLikeCsv(csv));
  auto back = ReadCsv(csv, "x.csv");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, a.name);
  EXPECT_EQ(back[0].tel, a.tel);
  EXPECT_EQ(back[0].note, a.note);
  EXPECT_EQ(back[0].index, 8);
  // Index 0 has to come back as a set value; an index left unset would not compare equal to 0.
  EXPECT_EQ(back[1].index, 0);
  EXPECT_EQ(back[1].line, 3);

  const std::string head = "Name,Tel,Fax,PostalCode,Address,FreeLine,Index\n";
  struct Bad {
    std::string bytes;
    int line;
    const char* says;
  } bad[] = {
      {head + "a,b\n", 2, "2 fields"},
      {head + "\"a,b,c,d,e,f,g\n", 2, "closing quote"},
      {head + "a,b,c,d,e,f,Z\n", 2, "\"Z\" is unknown"},
      {head + "\"a\"x,,,,,,\n", 2, "after a quoted"},
      {head + "\xFF,,,,,,\n", 2, "UTF-8"},
      {"Name,Tel\n", 1, "header"},
  };
  for (const auto& c : bad) {
    try {
      ReadCsv(c.bytes, "bad.csv");
      ADD_FAILURE() << c.bytes;
    } catch (const InputError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// Sets no index, category or reading, so the name alone decides where the contact goes.
Contact Named(const std::string& name, const std::string& tel = "") {
  Contact c;
  c.name = name;
  c.tel = tel;
  c.source = "in.vcf";
  return c;
}

// All four names are kanji and go to index 0. Cards 0 and 1 are taken, so the first 佐藤 gets card
// 2; the second 佐藤 matches the card just planned. The last 山田 has another telephone, which makes
// it a new contact for card 3.
TEST(CardImportPlan, FillsEmptyCardsAndSkipsContactsAlreadyThere) {
  BookCards book;
  auto& j = book[0];
  j[0][kName] = sjis::Lit("山田");
  j[0][kTel] = "03-1  ";  // trailing blanks do not make it another contact
  j[1][kFreeLine] = "x";  // a card holding anything is not empty
  std::vector<Contact> in = {Named("山田", "03-1"), Named("佐藤", "03-2"), Named("佐藤", "03-2"),
                             Named("山田", "03-9")};
  auto plan = PlanImport(book, in, OnProblem::kStop);
  ASSERT_EQ(plan.placements.size(), 4u);
  EXPECT_EQ(plan.placements[0].kind, Placement::Kind::kAlreadyThere);
  EXPECT_EQ(plan.placements[0].card, 0);
  EXPECT_EQ(plan.placements[1].kind, Placement::Kind::kPlaced);
  EXPECT_EQ(plan.placements[1].card, 2);
  EXPECT_EQ(plan.placements[2].kind, Placement::Kind::kAlreadyThere);  // within the same import
  EXPECT_EQ(plan.placements[2].card, 2);
  EXPECT_EQ(plan.placements[3].card, 3);
  EXPECT_EQ(plan.book[0][1][kFreeLine], "x");
  // Only an index that gained a card is marked as changed; the others need no writing.
  EXPECT_TRUE(plan.changed[0]);
  EXPECT_FALSE(plan.changed[1]);
  EXPECT_EQ(plan.already_there, 2);
  EXPECT_TRUE(plan.Writable(OnProblem::kStop));
}

// Runs the same five contacts through the three modes. A full index and a missing name leave a
// contact out in every mode, since cutting cannot mend them; an overlong name and unmappable
// characters depend on the mode.
TEST(CardImportPlan, ProblemsByMode) {
  BookCards book;
  for (int k = 0; k < kCardCount; ++k)
    book[1][static_cast<std::size_t>(k)][kName] = "x";  // あ full
  std::vector<Contact> in = {
      Named("あおき"),                 // no empty card left in あ
      Named("山田 太郎右衛門之助左"),  // 21 bytes: too long for 16
      Named("김철수"),                 // Hangul: no Shift-JIS
      Named(""),                       // no name
      Named("〜ok−"),                  // WAVE DASH, MINUS SIGN: JIS codes
  };
  struct Case {
    OnProblem mode;
    int placed, left_out;
  } cases[] = {
      {OnProblem::kStop, 3, 2},  // placed in the plan, but the plan is not written
      {OnProblem::kSkip, 1, 4},
      {OnProblem::kCut, 3, 2},
  };
  for (const auto& c : cases) {
    auto plan = PlanImport(book, in, c.mode);
    // One for the full index, one for the long name, three for the Hangul name and one for the
    // missing name. The count is the same in every mode, even when cutting lets the contact in.
    EXPECT_EQ(plan.problems, 6);  // one per Hangul character
    EXPECT_EQ(plan.Writable(c.mode), c.mode != OnProblem::kStop);
    EXPECT_EQ(plan.placed, c.placed);
    EXPECT_EQ(plan.left_out, c.left_out);
    const auto& p = plan.placements;
    EXPECT_EQ(p[0].kind, Placement::Kind::kLeftOut);
    EXPECT_EQ(p[0].problems.at(0), "ADRS_A2.DAT (あ) has no empty card left");
    // 53 is the length of the expected text, so whatever the message says after it is not checked.
    EXPECT_EQ(p[1].problems.at(0).substr(0, 53),
              "the name is 21 bytes in Shift-JIS, its field holds 16");
    EXPECT_NE(p[2].problems.at(0).find("\"김\" (U+AE40), which Shift-JIS cannot hold"),
              std::string::npos);
    EXPECT_EQ(p[3].problems.at(0), "the contact has no name");
    EXPECT_EQ(p[3].kind, Placement::Kind::kLeftOut);
    EXPECT_EQ(p[4].kind, Placement::Kind::kPlaced);
    // The name comes back with the full-width tilde and minus, not the characters it came with:
    // both forms share one JIS code, and decoding gives the full-width one.
    EXPECT_EQ(sjis::ToUtf8(p[4].fields[kName]), "～ok－");
    if (c.mode == OnProblem::kSkip) {
      EXPECT_EQ(p[1].kind, Placement::Kind::kLeftOut);
      EXPECT_EQ(p[2].kind, Placement::Kind::kLeftOut);
    } else {
      EXPECT_EQ(p[1].kind, Placement::Kind::kPlaced);
      EXPECT_EQ(p[2].kind, Placement::Kind::kPlaced);
    }
    if (c.mode == OnProblem::kCut) {
      // 山田, a blank and five more kanji make 4 + 1 + 10 = 15 bytes; the next kanji would end at
      // 17, past the 16 the field holds. Each Hangul character becomes one 〓.
      EXPECT_EQ(sjis::ToUtf8(p[1].fields[kName]), "山田 太郎右衛門");
      EXPECT_EQ(sjis::ToUtf8(p[2].fields[kName]), "〓〓〓");
      EXPECT_EQ(sjis::ToUtf8(plan.book[0][0][kName]), "山田 太郎右衛門");
    }
  }
}

TEST(CardImportPlan, CutKeepsWholeCharacters) {
  // 17 bytes: the last character would straddle the field's end and goes whole.
  std::vector<Contact> in = {Named("aあいうえおかきく")};  // 1 + 16 bytes
  BookCards book;
  // The leading one-byte letter shifts every kana to an odd offset, so く would take bytes 16 and
  // 17. Cutting at 16 sharp would leave half of it.
  auto plan = PlanImport(book, in, OnProblem::kCut);
  EXPECT_EQ(sjis::ToUtf8(plan.placements[0].fields[kName]), "aあいうえおかき");
  EXPECT_EQ(plan.placements[0].fields[kName].size(), 15u);
  EXPECT_TRUE(plan.placements[0].cut);
}

}  // namespace
}  // namespace veln::card
