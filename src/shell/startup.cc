/*
 * Carries a run from the first screen to its exit code. The order matters: the program's directory
 * gives the configuration path, the configuration gives the data directory, and that directory
 * must be held before anything in it is opened. The command line then selects encryption,
 * decryption, refusal or the card view. Deeper code ends the run by throwing ProgramEnd, which
 * RunVeln turns into the exit code.
 */
#include "shell/startup.h"

#include <exception>
#include <new>

#include "crypt/crypt.h"
#include "platform/sjis.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "listview/list_view.h"
#include "screen/card_view.h"
#include "shell/card_view_loop.h"
#include "store/config.h"
#include "store/index_file.h"

namespace veln {

void DrawBanner(State& s) {
  TextScreen& scr = s.screen();
  scr.Clear();
  s.graphics().Clear();
  s.graphics().FilledBox(0, 0, 640, 15, 3);
  scr.SetColour(15, 0);
  scr.Locate(1, 1);
  scr.Write(sjis::Fit(sjis::Lit("  Ｖeln Ver") + kVersion, kColumns));
}

std::string ProgramDirectoryOf(std::string_view path) {
  // The last separator that is a character of its own; a trail byte 0x5C
  // belongs to its double-byte character.
  std::size_t end = 0;
  // In A:\表X.EXE the 0x5C at index 4 is stepped over with its lead byte, so end stays 3 and the
  // result is A:\.
  for (std::size_t i = 0; i < path.size(); i += sjis::CharBytes(path, i))
    if (path[i] == '\\') end = i + 1;
  return std::string(path.substr(0, end));
}

std::string FindProgramDirectory(State& s) {
  return ProgramDirectoryOf(s.machine.process.ProgramPath());
}

std::string ReadCommandLine(std::string_view tail) {
  std::size_t i = 0;
  while (i < tail.size() && tail[i] == ' ') ++i;
  std::string out;
  while (i < tail.size() && tail[i] != '\r' && tail[i] != '\0') {
    // Both bytes are copied unchanged, since a trail byte may equal a lower-case letter. A lead
    // byte that ends the tail has no partner and is copied alone below.
    if (sjis::IsLead(tail[i]) && i + 1 < tail.size()) {
      out += tail.substr(i, 2);
      i += 2;
      continue;
    }
    char c = tail[i++];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out;
}

namespace {

[[noreturn]] void Refuse(State& s) {
  TextScreen& scr = s.screen();
  scr.Locate(3, 11);
  scr.SetColour(0, 4);
  scr.Write(sjis::Lit("住所録ﾃﾞｰﾀが暗号化されています。解読してから起動して下さい。"));
  scr.NewLine();
  scr.SetColour(7, 0);
  scr.NewLine();
  scr.NewLine();
  scr.Write(sjis::Lit("  何かｷｰを押して下さい。"));
  WaitAnyKey(s);
  throw ProgramEnd{0};
}

// Takes the data directory for this run. One that another program holds
// is not opened at all: the message names the holder, and a key ends.
void HoldDataDirectory(State& s) {
  std::string what = s.machine.process.ProgramName();
  // Only the two exact switches join the name; other arguments start the card view and are left
  // out.
  if (s.CommandLine == "/E" || s.CommandLine == "/D") what += " " + s.CommandLine;
  LockOutcome taken = s.files().LockDirectory(s.DataDirectory, what);
  if (!taken.held_elsewhere) {
    TakeDataDirectory(s, s.DataDirectory, std::move(taken.lock));
    return;
  }
  TextScreen& scr = s.screen();
  scr.Locate(3, 3);
  scr.SetColour(0, 4);
  scr.Write(sjis::Lit("ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘ ") + HeldDirectoryText(s.DataDirectory, taken.holder));
  scr.NewLine();
  scr.SetColour(7, 0);
  scr.NewLine();
  scr.Write(sjis::Lit("  そのﾌﾟﾛｸﾞﾗﾑが終わってから起動して下さい。何も開いていません。"));
  scr.NewLine();
  scr.Write(sjis::Lit("  何かｷｰを押して下さい。"));
  WaitAnyKey(s);
  throw ProgramEnd{1};
}

}  // namespace

void ConnectViews(State& s) { s.views = {&CardViewSeam(), &ListViewSeam()}; }

int RunVeln(State& s) {
  std::string report;
  return RunVeln(s, report);
}

int RunVeln(State& s, std::string& report) {
  ConnectViews(s);
  // The hold on the data directory ends with the run, however it ends.
  struct Release {
    State& s;
    ~Release() { ReleaseDataDirectory(s); }
  } release{s};
  // The release object lives outside this try, so the handlers still run under the hold and
  // SaveOnClose writes before it ends. FileError has no handler here and passes to the caller.
  try {
    DrawBanner(s);
    s.ProgramDirectory = FindProgramDirectory(s);
    s.ConfigPath = s.ProgramDirectory + "VELN_T.INI";
    OpenConfig(s);
    s.screen().Locate(3, 3);
    s.CommandLine = ReadCommandLine(s.machine.process.CommandTail());
    HoldDataDirectory(s);
    if (s.CommandLine == "/E") {
      EncryptionRun(s);
    } else if (s.CommandLine == "/D") {
      // Tested before the encrypted-file check, which would otherwise refuse the very run that
      // decrypts them.
      DecryptionRun(s);
    } else if (s.files().AnyFileMatches(DataFilePath(s.DataDirectory, kEncryptedFilePattern))) {
      Refuse(s);
    } else {
      CardViewLoop(s);
    }
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const ConsoleClosed&) {
    // The terminal went away: keep what the table holds, as Q would.
    if (s.CardViewRunning) {
      // CardViewRunning is set just before the index file is loaded; a console closed earlier has
      // no table to save and yields 0.
      report = SaveOnClose(s);
      return report.empty() ? 0 : 1;
    }
    return 0;
  }
  return 0;
}

// The code starts at 1, so handlers that only fill the report signal failure.
RunOutcome RunVelnCaught(State& s, const std::function<void()>& start) {
  RunOutcome out;
  try {
    start();
    out.code = RunVeln(s, out.report);
  } catch (const FileError& e) {
    out.report = DescribeFileError(e);
  } catch (const ConsoleClosed&) {
    // Reached when start itself finds the console closed.
    out.code = 0;
  } catch (const std::bad_alloc&) {
    out.report = sjis::Lit("ﾒﾓﾘが足りません");
  } catch (const std::exception& e) {
    out.report = e.what();
  } catch (...) {
    out.report = "unexpected error";
  }
  return out;
}

}  // namespace veln
