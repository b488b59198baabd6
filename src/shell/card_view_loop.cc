#include "shell/card_view_loop.h"

#include <memory>

#include "export/export.h"
#include "listview/list_view.h"
#include "platform/sjis.h"
#include "screen/card_view.h"
#include "screen/field_edit.h"
#include "screen/guide.h"
#include "screen/index_label.h"
#include "screen/index_selector.h"
#include "screen/kanji_switch.h"
#include "screen/save_question.h"
#include "screen/key_reader.h"
#include "search/search.h"
#include "settings/data_directory.h"
#include "shell/startup.h"
#include "screen/clipboard_keys.h"
#include "store/index_file.h"

namespace veln {

namespace {

constexpr std::uint16_t kSelectPort = 0xF6;
constexpr std::uint16_t kSwitchPort = 0x871E;
constexpr std::uint8_t kSelectValue = 0xA0;

// Saves the current file and ends the program. A failed save is shown and
// the program goes on with the table as it is, unless the user, told that
// nothing will be saved, asks again to quit.
void QuitSaving(State& s) {
  try {
    SaveIndexFileAsking(s);
  } catch (const FileError& e) {
    ShowFileError(s, e,
                  sjis::Lit("  保存できませんでした。 [Q]:保存せずに終了する  [その他のｷｰ]:戻る"));
    std::string text_key = ReadKey(s);
    if (text_key == "Q" || text_key == "q") throw ProgramEnd{1};
    ShowGuide(s, 1);
    return;
  }
  throw ProgramEnd{0};
}

}  // namespace

std::string SaveOnClose(State& s) {
  std::string report;
  if (s.ClipboardUnpasted) {
    std::string bytes;
    for (const auto& field : s.CardClipboard) bytes += field + "\r\n";
    try {
      s.files().Replace(DataFilePath(s.DataDirectory, kCutCardFile), bytes);
    } catch (const FileError& e) {
      report += DescribeFileError(e) + sjis::Lit("。切り取ったｶｰﾄﾞは失われました。") + "\n";
    }
  }
  try {
    SaveIndexFile(s, s.files());
  } catch (const FileError& e) {
    report += DescribeFileError(e) +
              sjis::Lit("。保存できなかったため、編集した内容は失われました。") + "\n";
  }
  if (!report.empty()) report.pop_back();
  return report;
}

namespace {

void MoveUp(State& s) {
  if (s.SelectedSlot > 0) {
    --s.SelectedSlot;
    DrawCardFrame(s, s.SelectedSlot + 1, false);
    DrawCardFrame(s, s.SelectedSlot, true);
  } else if (s.TopCard > 0) {
    --s.TopCard;
  }
  DrawCards(s);
}

void MoveDown(State& s) {
  if (s.SelectedSlot < 2) {
    ++s.SelectedSlot;
    DrawCardFrame(s, s.SelectedSlot - 1, false);
    DrawCardFrame(s, s.SelectedSlot, true);
  } else if (s.TopCard < 64) {
    ++s.TopCard;
  }
  DrawCards(s);
}

void CommandInterpreter(State& s) {
  s.machine.process.RunCommandInterpreter();
  RedrawCardView(s, false);
}

}  // namespace

void PortKeyN(PortBank& ports) {
  ports.Out(kSelectPort, kSelectValue);
  std::uint8_t v = ports.In(kSwitchPort);
  if ((v & 0x81) != 0x01) return;
  v = static_cast<std::uint8_t>((v & 0xFE) | 0x80);
  ports.Out(kSelectPort, kSelectValue);
  ports.Out(kSwitchPort, v);
}

void PortKeyR(PortBank& ports) {
  ports.Out(kSelectPort, kSelectValue);
  std::uint8_t v = ports.In(kSwitchPort);
  if ((v & 0x81) != 0x80) return;
  v = static_cast<std::uint8_t>((v | 0x01) & 0x7F);
  ports.Out(kSelectPort, kSelectValue);
  ports.Out(kSwitchPort, v);
}

void RedrawCardView(State& s, bool frames_with_selection) {
  s.screen().Clear();
  s.graphics().Clear();
  DrawBanner(s);
  DrawIndexLabel(s, s.CurrentIndex, 0);
  ShowGuide(s, 1);
  if (frames_with_selection) {
    DrawCardFrame(s, 0, true);
    DrawCardFrame(s, 1, false);
    DrawCardFrame(s, 2, false);
  } else {
    for (int slot = 0; slot < kSlotCount; ++slot) DrawCardFrame(s, slot, false);
    DrawCardFrame(s, s.SelectedSlot, true);
  }
  DrawCards(s);
}

namespace {

// A card kept when the console closed goes back onto the clipboard, and
// its file away; the guide lines say so until a key is pressed.
void TakeBackCutCard(State& s) {
  const std::string path = DataFilePath(s.DataDirectory, kCutCardFile);
  if (!s.files().FileExists(path)) return;
  std::string bytes;
  if (DoOrReport(s, [&] { bytes = s.files().ReadText(path); })) {
    // The cards parsed on the heap: 64 of them on the stack would be 12 kB
    // that every start touches, file or not (the stack probes of the frame).
    auto cards = std::make_unique<CardRows>();
    ParseIndexFileInto(bytes, *cards);
    s.CardClipboard = (*cards)[0];
    s.ClipboardUnpasted = !IsEmptyCard(s.CardClipboard);
    // On the clipboard now: a console that closes again keeps it anew.
    if (DoOrReport(s, [&] { s.files().Delete(path); }) && s.ClipboardUnpasted) {
      TextScreen& scr = s.screen();
      scr.SetColour(6, 0);
      scr.Locate(24, 3);
      scr.Write(sjis::Fit(
          sjis::Lit(" 前回切り取ったままのｶｰﾄﾞをｸﾘｯﾌﾟﾎﾞｰﾄﾞに戻しました。F9 で貼り付けます。"), 78));
      scr.Locate(25, 1);
      scr.Write(sjis::Fit(sjis::Lit("  何かｷｰを押してください。"), 80));
      WaitAnyKey(s);
    }
  }
  ShowGuide(s, 1);
}

// The card view as it opens: file 0, card 0 in slot 0, selected.
void OpenCardView(State& s) {
  s.SelectedSlot = 0;
  s.TopCard = 0;
  s.CurrentIndex = 0;
  s.ListMode = false;
  s.SearchString.clear();
  DrawIndexLabel(s, s.CurrentIndex, 0);
  ShowGuide(s, 1);
  DrawCardFrame(s, 0, true);
  DrawCardFrame(s, 1, false);
  DrawCardFrame(s, 2, false);
  SetIndexFilePath(s, s.CurrentIndex);
  s.CardViewRunning = true;
  try {
    LoadIndexFile(s, s.files());
  } catch (const FileError& e) {
    // The table stays empty; the user sees why and may choose another
    // directory or file. The empty table is never saved over the file.
    s.IndexFileUnread = true;
    s.UnreadError = e.error;
    ReportFileError(s, e);
    ShowGuide(s, 1);
  }
  DrawCards(s);
  SetKanjiInput(s, false);
  // The first screen is out before the cut card is looked for: a kept
  // card only adds a message under it.
  s.machine.keyboard.Present();
  TakeBackCutCard(s);
}

void ShowListView(State& s) {
  s.ListMode = true;
  ListView(s, SearchCards);
  s.ListMode = false;
  // Back with the list cursor's card in slot 0, selected.
  s.SelectedSlot = 0;
  RedrawCardView(s, true);
}

void AskQuit(State& s) {
  ShowGuide(s, 9);
  std::string answer = ReadKey(s);
  if (answer == "Y" || answer == "y") {
    QuitSaving(s);
  } else {
    ShowGuide(s, 1);
  }
}

}  // namespace

void CardViewLoop(State& s) {
  OpenCardView(s);
  for (;;) {
    std::string text = ReadKey(s);
    const std::string& name = s.KeyName;
    if (name == "ESC") {
      AskQuit(s);
    } else if (ClipboardKey(s, name)) {
      // Cut, copy or paste.
    } else if (name == "RETURN") {
      ChooseField(s);
    } else if (name == kUpName || name == kLeftName) {
      MoveUp(s);
    } else if (name == kDownName || name == kRightName) {
      MoveDown(s);
    } else if (!name.empty()) {
      // Other named keys do nothing.
    } else if (text == "F" || text == "f") {
      SelectIndexFile(s);
    } else if (text == "H" || text == "h") {
      CommandInterpreter(s);
    } else if (text == "L" || text == "l") {
      ShowListView(s);
    } else if (text == "N" || text == "n") {
      PortKeyN(s.machine.ports);
    } else if (text == "P" || text == "p") {
      SetDataDirectory(s);
    } else if (text == "Q" || text == "q") {
      QuitSaving(s);
    } else if (text == "R" || text == "r") {
      PortKeyR(s.machine.ports);
    } else if (text == "S" || text == "s") {
      SearchCards(s);
    } else if (text == "T" || text == "t") {
      ExportMenu(s);
      ShowGuide(s, 1);
    }
  }
}

}  // namespace veln
