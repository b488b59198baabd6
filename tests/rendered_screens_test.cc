// The address book's screens as a terminal shows them: the program runs on
// the headless machine, its screen and graphics plane go through the
// terminal renderer into the test emulator, and the emulator's cells are
// checked, in both ambiguous widths where the width matters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/vt_screen.h"
#include "platform/key_values.h"
#include "platform/terminal/renderer.h"
#include "support/test_program.h"

namespace veln {
namespace {

using terminal::Charset;
using terminal::Renderer;
using terminal::RenderOptions;

// What a terminal of the given ambiguous width shows of the program's screen.
struct Shown {
  explicit Shown(const test::TestProgram& p, int width = 1)
      : renderer(RenderOptions{width, Charset::kUtf8, true}), vt(25, 80, width) {
    vt.Feed(renderer.Render(p.hm.screen, p.hm.graphics));
  }
  Renderer renderer;
  e2e::VtScreen vt;
};

// A row's characters from column 2 on (column 1 holds a one-column glyph:
// a blank, or the guide box's edge).
std::string FromColumnTwo(const std::string& row) {
  std::size_t n = 1;
  while (n < row.size() && (static_cast<unsigned char>(row[n]) & 0xC0) == 0x80) ++n;
  return row.substr(n);
}

// The search prompt and the data directory label put "［" in columns 2 and
// 3 of row 24; the texts written later from column 3 leave its first half
// in column 2, which must show as a blank and never pair with them.
TEST(RenderedScreens, AHalfLeftInColumnTwoPairsWithNothingWrittenLater) {
  const struct {
    std::vector<std::string> keys;
    std::string row24;  // from column 2
  } cases[] = {
      {{"S", keys::kEsc, "T", "1"}, " 一覧形式ﾃｷｽﾄﾌｧｲﾙ ［ADRS_J2.TXT］ を出力しました。"},
      {{"S", keys::kEsc, "T", "2"}, " CSV 形式ﾌｧｲﾙ ［ADRS_J2.CSV］ を出力しました。"},
      {{"P", keys::kEsc, "T", "3"}, " Address ﾃｷｽﾄﾌｫｰﾏｯﾄﾌｧｲﾙ［JYUSHO.TXT］を出力しました。"},
      {{"S", keys::kEsc, keys::kEsc}, " Ｖelnを終了します。"},
      {{"S", keys::kEsc}, " << ｺﾏﾝﾄﾞ >> "},
  };
  for (const auto& c : cases) {
    std::string keys_typed;
    for (const std::string& k : c.keys) keys_typed += (k == keys::kEsc ? "ESC" : k) + " ";
    for (int width : {1, 2}) {
      test::TestProgram p;
      for (const std::string& k : c.keys) p.Keys({k});
      p.Run();
      Shown shown(p, width);
      std::string what = keys_typed + "width " + std::to_string(width);
      EXPECT_EQ(FromColumnTwo(shown.vt.Row(24)).substr(0, c.row24.size()), c.row24) << what;
      EXPECT_EQ(shown.vt.At(24, 2).ch, " ") << what;
      EXPECT_EQ(FromColumnTwo(test::RowText(p.hm.screen, 24)).substr(0, c.row24.size()),
                c.row24)
          << what;
    }
  }
}

}  // namespace
}  // namespace veln
