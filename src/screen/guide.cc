#include "screen/guide.h"

#include <string>

#include "platform/sjis.h"
#include "screen/key_reader.h"

namespace veln {

namespace {

struct Guide {
  const char* row24;  // from column 3, or nullptr
  int row25_column;
  const char* row25;
};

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
  if (message < 1 || message > 9) return;
  const Guide& g = kGuides[message - 1];
  if (g.row24) scr.Write(sjis::Lit(g.row24));
  scr.Locate(25, g.row25_column);
  scr.Write(sjis::Lit(g.row25));
  if (message == 1) {
    // The dotted box around the two guide rows.
    s.graphics().Box(0, 368, 639, 399, 6, 0xAAAA);
  }
  if (message == 7) scr.Locate(24, 1);
}

namespace {

const std::string& Text(const char* utf8) { return sjis::Lit(utf8); }

std::string Reason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return Text("ﾃﾞｨｽｸがいっぱいです");
    case EROFS:
      return Text("書き込み禁止のﾃﾞｨｽｸです");
    case EACCES:
    case EPERM:
      return Text("書き込みが許されていません");
    case ENOENT:
      return Text("ﾌｧｲﾙかﾃﾞｨﾚｸﾄﾘがありません");
    case ENOTDIR:
      return Text("ﾃﾞｨﾚｸﾄﾘがありません");
    case EISDIR:
      return Text("同名のﾃﾞｨﾚｸﾄﾘがあります");
    case EIO:
      return Text("入出力ｴﾗｰです");
    case EILSEQ:
      return Text("使えない文字を含む名前です");
    case ENAMETOOLONG:
      return Text("名前が長すぎます");
    default:
      return Text("ｴﾗｰ ") + std::to_string(error);
  }
}

}  // namespace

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
  return e.dos_path + Text(" を") + Text(what) + Text("（") + Reason(e.error) + Text("）");
}

std::string FileErrorText(const FileError& e) {
  std::string text = " " + DescribeFileError(e);
  if (text.size() > 76) {
    // Too long with its directory: name the file alone.
    FileError short_form = e;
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
  scr.Write(sjis::Fit(prompt, 80));
}

void ReportFileError(State& s, const FileError& e) {
  ShowFileError(s, e, sjis::Lit("  何かｷｰを押してください。"));
  WaitAnyKey(s);
}

}  // namespace veln
