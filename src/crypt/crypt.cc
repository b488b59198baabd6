#include "crypt/crypt.h"

#include "platform/sjis.h"
#include "screen/key_reader.h"

namespace veln {

namespace {

[[noreturn]] void Unavailable(State& s, const char* announcement) {
  TextScreen& scr = s.screen();
  scr.Write(sjis::Lit(announcement));
  scr.NewLine();
  scr.Write(sjis::Lit("  この版では暗号化と解読はまだ使えません。何かｷｰを押して下さい。"));
  scr.NewLine();
  WaitAnyKey(s);
  throw ProgramEnd{1};
}

}  // namespace

void EncryptionRun(State& s) {
  Unavailable(s, "ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘの住所録ﾃﾞｰﾀを一括して暗号化します。");
}

void DecryptionRun(State& s) {
  Unavailable(s, "ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘの住所録ﾃﾞｰﾀを一括して解読します。");
}

}  // namespace veln
