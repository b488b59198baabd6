#include "crypt/crypt.h"

#include "crypt/encrypted_files.h"
#include "crypt/password.h"
#include "crypt/secret.h"
#include "crypt/stop_run.h"
#include "platform/sjis.h"
#include "screen/key_reader.h"

namespace veln {

namespace {

using Convert = void (*)(State&, std::string_view);

[[noreturn]] void Run(State& s, const char* announcement, Convert convert, const char* done) {
  // The run holds the password: no core dump, no other process may read it.
  s.machine.process.ProtectMemory();
  TextScreen& scr = s.screen();
  scr.Write(sjis::Lit(announcement));
  scr.NewLine();
  // A run ended before it converted anything ends as a stopped run.
  Secret password = [&] {
    try {
      return ReadPassword(s);
    } catch (const ConsoleClosed&) {
      throw ProgramEnd{kRunStopped};
    }
  }();
  convert(s, password.view());
  password.Clear();  // before the wait for the last key
  scr.Write(sjis::Lit(done));
  scr.NewLine();
  WaitAnyKey(s);
  throw ProgramEnd{0};
}

}  // namespace

void EncryptionRun(State& s) {
  Run(s, "ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘの住所録ﾃﾞｰﾀを一括して暗号化します。", EncryptDirectory,
      "  暗号化を終了しました。何かｷｰを押して下さい。");
}

void DecryptionRun(State& s) {
  Run(s, "ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘの住所録ﾃﾞｰﾀを一括して解読します。", DecryptDirectory,
      "  解読を終了しました。何かｷｰを押して下さい。");
}

}  // namespace veln
