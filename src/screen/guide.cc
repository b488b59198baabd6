/*
 * Fills the two rows at the foot of the screen: key guides chosen by number, and messages about
 * failed file operations. A FileError is turned into text in steps: Reason words the cause,
 * DescribeFileError adds the path and the operation, and FileErrorText fits the result to the row.
 * ShowFileError puts that on row 24 with a prompt below it, and ReportFileError also waits for a
 * key. Texts are written here as UTF-8 and pass through sjis::Lit before they reach the screen.
 */
#include "screen/guide.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/sjis.h"
#include "screen/key_reader.h"

namespace veln {

namespace {

// Row 24 has a fixed starting column, so only row 25 carries its own.
struct Guide {
  const char* row24;  // from column 3, or nullptr
  int row25_column;
  const char* row25;
};

// Message n is entry n - 1, and callers pass bare numbers, so the order must not change: 1 is the
// card view's summary, 6 the choice of a field, 7 the entry of its text.
const Guide kGuides[9] = {
    {"<< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET:ﾃﾞｰﾀ入力  L:一覧  F7:切り取り  F8:複写  F9:貼付 ", 3,
     "               S:検索     F:ﾌｧｲﾙ選択  T:変換   H:MS-DOS     P:設定   Q:終了 "},
    {"                   [→][←] ｷｰでﾌｧｲﾙを選択して [RET]キーを押して下さい。    ", 1,
     "                                                                   [ESC]:ｷｬﾝｾﾙ"},
    {nullptr, 1, "   ﾃﾞｰﾀを置くﾃﾞｨﾚｸﾄﾘ名を入力して[RET]ｷｰを押して下さい。            [ESC]:ｷｬﾝｾﾙ"},
    {nullptr, 1, "    検索文字列を入力して、[RET]を押してください。                  [ESC]:ｷｬﾝｾﾙ"},
    {"<< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ  RET:詳細表示  F7:切り取り  F8:複写  F9:貼付         ", 3,
     "               S:検索     F:ﾌｧｲﾙ選択                                        "},
    {"[→][←] ｷｰ で編集項目を選択して [RET] ｷｰを押してください。      [ESC]:ｷｬﾝｾﾙ", 1,
     "                                                                                "},
    {"ﾃﾞｰﾀを入力して [RET] ｷｰを押してください。                        [ESC]:ｷｬﾝｾﾙ", 1,
     "                                                                                "},
    {"1:一覧形式  2:CSV 形式                                           [ESC]:ｷｬﾝｾﾙ", 3,
     "  出力形式を、数値ｷｰで選んでください。                                        "},
    {"Ｖelnを終了します。                         [Y]:終了する  [その他のｷｰ]:ｷｬﾝｾﾙ", 1,
     "                                                                                "},
};

}  // namespace

void ShowGuide(State& s, int message) {
  TextScreen& scr = s.screen();
  scr.Locate(24, 3);
  scr.SetColour(6, 0);
  // Any other number writes nothing, though the cursor and the colour have already been set.
  if (message < 1 || message > 9) return;
  const Guide& g = kGuides[message - 1];
  // Messages 3 and 4 have no text for row 24 and leave what stands there.
  if (g.row24) scr.Write(sjis::Lit(g.row24));
  scr.Locate(25, g.row25_column);
  scr.Write(sjis::Lit(g.row25));
  if (message == 1) {
    // The dotted box around the two guide rows.
    s.graphics().Box(0, 368, 639, 399, 6, 0xAAAA);
  }
  // Without this the cursor would be left behind the text just written on row 25.
  if (message == 7) scr.Locate(24, 1);
}

namespace {

const std::string& Text(const char* utf8) { return sjis::Lit(utf8); }

// Why a file operation failed, errno by errno, in the words of the
// operation: a read that may not read says so, not that it may not write.
std::string Reason(const FileError& e) {
  // Finding counts as reading, so EACCES and EISDIR get the wording for reading there too.
  const bool reading = e.op == FileError::Op::kRead || e.op == FileError::Op::kFind;
  // e.error holds either a system errno or one of the program's own codes, such as kReadOnlyFile;
  // these must differ from every errno listed here, since a switch cannot have the same value
  // twice.
  switch (e.error) {
    case ENOSPC:
    case EDQUOT:
      return Text("ﾃﾞｨｽｸがいっぱいです");
    case EFBIG:
      return Text("ﾌｧｲﾙが大きすぎます");
    case EROFS:
      return Text("書き込み禁止のﾃﾞｨｽｸです");
    case EACCES:
    case EPERM:
      return Text(reading ? "読むことが許されていません" : "書き込みが許されていません");
    case kReadOnlyFile:
      return Text("読み取り専用のﾌｧｲﾙです");
    case ENOENT:
      return Text("ﾌｧｲﾙかﾃﾞｨﾚｸﾄﾘがありません");
    case ENOTDIR:
      return Text("途中の名前がﾃﾞｨﾚｸﾄﾘではありません");
    case EISDIR:
      return Text(reading ? "ﾌｧｲﾙではなくﾃﾞｨﾚｸﾄﾘです" : "同名のﾃﾞｨﾚｸﾄﾘがあります");
    case kNotRegularFile:
      return Text("通常のﾌｧｲﾙではありません");
    case kForeignLink:
      return Text("自分のﾌｧｲﾙを指さないﾘﾝｸです");
    case ELOOP:
      return Text("ﾘﾝｸが循環しています");
    case kChangedElsewhere:
      return Text("読み込んだ後で他のﾌﾟﾛｸﾞﾗﾑが書き換えました");
    case ENOTUNIQ:
      // The only reason that shows names taken from the error itself.
      return e.names + Text(" があります");
    case EWOULDBLOCK:
      return Text("他のﾌﾟﾛｸﾞﾗﾑが使っています");
    case EBUSY:
    case ETXTBSY:
      return Text("使用中です");
    case EIO:
      return Text("入出力ｴﾗｰです");
    case EILSEQ:
      return Text("使えない文字を含む名前です");
    case ENAMETOOLONG:
      return Text("名前が長すぎます");
    case ENOMEM:
      return Text("ﾒﾓﾘが足りません");
    case EMFILE:
    case ENFILE:
      return Text("開いているﾌｧｲﾙが多すぎます");
    case ENXIO:
    case ENODEV:
      return Text("装置がありません");
    default: {
      std::string text = Text("ｴﾗｰ ") + std::to_string(e.error);
      // strerrorname_np is a glibc extension that returns null for a number it does not know, in
      // which case the number stands alone. On Linux, 22 gives the number followed by EINVAL.
      if (const char* name = e.error > 0 ? strerrorname_np(e.error) : nullptr) {
        text += ' ';
        text += name;
      }
      return text;
    }
  }
}

}  // namespace

// Builds path, operation and then the reason in full-width brackets. The note about a partial
// write joins the reason inside the brackets.
std::string DescribeFileError(const FileError& e) {
  const char* what = "";
  switch (e.op) {
    case FileError::Op::kRead:
      what = "読み込めません";
      break;
    case FileError::Op::kWrite:
      what = "書き込めません";
      break;
    case FileError::Op::kCreate:
      what = "作成できません";
      break;
    case FileError::Op::kDelete:
      what = "削除できません";
      break;
    case FileError::Op::kFind:
      what = "見つかりません";
      break;
  }
  std::string reason = Reason(e);
  if (e.partly_written) reason += Text("。途中まで書きました");
  return e.dos_path + Text(" を") + Text(what) + Text("（") + reason + Text("）");
}

// An empty holder means the process is not known, and the text says so instead of showing a pid.
std::string HeldDirectoryText(std::string_view dir, std::string_view holder) {
  return std::string(dir) + Text(" は他のﾌﾟﾛｸﾞﾗﾑが使っています（") +
         (holder.empty() ? Text("どのﾌﾟﾛｸﾞﾗﾑか分かりません") : "pid " + std::string(holder)) +
         Text("）");
}

std::string FileErrorText(const FileError& e) {
  std::string text = " " + DescribeFileError(e);
  // Counted in Shift-JIS bytes, which equal screen columns; from column 3, 76 of them reach column
  // 78.
  if (text.size() > 76) {
    // Too long with its directory: name the file alone.
    FileError short_form = e;
    // Steps by whole characters, because the second byte of a double-byte character can equal a
    // backslash. For "A:\\DATA\\X.DAT", written here with doubled backslashes, cut goes to 2, 3
    // and then 8, leaving "X.DAT". With no separator it stays 0 and the name is kept whole.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < e.dos_path.size(); i += sjis::CharBytes(e.dos_path, i))
      if (e.dos_path[i] == '\\' || e.dos_path[i] == '/' || e.dos_path[i] == ':') cut = i + 1;
    short_form.dos_path = e.dos_path.substr(cut);
    text = " " + DescribeFileError(short_form);
  }
  return sjis::FitWhole(text, 76);
}

void ShowFileError(State& s, const FileError& e, std::string_view prompt) {
  TextScreen& scr = s.screen();
  scr.SetColour(0, 4);
  scr.Locate(24, 3);
  scr.Write(FileErrorText(e));
  scr.SetColour(6, 0);
  scr.Locate(25, 1);
  // Fitted to the full 80 columns, so nothing of the previous guide is left on row 25.
  scr.Write(sjis::Fit(prompt, 80));
}

// Does not bring the guide back after the key; the caller has to show its own again.
void ReportFileError(State& s, const FileError& e) {
  ShowFileError(s, e, sjis::Lit("  何かｷｰを押してください。"));
  WaitAnyKey(s);
}

}  // namespace veln
