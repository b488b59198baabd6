#include "crypt/encrypted_files.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "crypt/key_stream.h"
#include "crypt/secret.h"
#include "crypt/stop_run.h"
#include "platform/sjis.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "store/data_files.h"
#include "store/index_format.h"

namespace veln {

namespace {

// Appends `bytes` XOR the stream's next key bytes.
void AppendXored(std::string& out, std::string_view bytes, KeyStream& stream) {
  for (char b : bytes)
    out += static_cast<char>(static_cast<std::uint8_t>(b) ^ stream.NextKeyByte());
}

// A stream right after the per-file reseed with the negated seed, whose own draw is dropped.
KeyStream StreamFor(float seed) {
  KeyStream stream;
  (void)stream.Reseed(-seed);
  return stream;
}

float SeedOrStop(State& s, std::string_view password) {
  std::optional<float> seed = SeedValue(password);
  if (!seed) {
    StopRun(s, {sjis::Lit("  ﾊﾟｽﾜｰﾄﾞが数値として大きすぎます。数字にEかDと数字が続いています。"),
                sjis::Lit("  別のﾊﾟｽﾜｰﾄﾞにしてください。何かｷｰを押してください。")});
  }
  return *seed;
}

[[noreturn]] void StopOnFileError(State& s, const FileError& e, const char* what_stopped) {
  StopRun(s, {"  " + DescribeFileError(e), sjis::Lit(what_stopped),
              sjis::Lit("  何かｷｰを押してください。")});
}

// A failed check: the message padded to a full row, then the key.
[[noreturn]] void StopOnCheck(State& s, const char* message) {
  TextScreen& scr = s.screen();
  scr.Write(sjis::Fit(sjis::Lit(message), kColumns));
  scr.NewLine();
  WaitAnyKey(s);
  throw ProgramEnd{kRunStopped};
}

// Every name a run will write or delete matches one host file at most
// (ADRS_J2.DAT and adrs_j2.dat side by side are two files for one name):
// checked for all nine before anything changes.
void RequireOneNameEach(State& s, FileError::Op plain_op, FileError::Op coded_op,
                        const char* what_stopped) {
  for (int n = 0; n < kIndexFileCount; ++n) {
    const std::string plain_path = IndexFilePathIn(s.DataDirectory, n);
    try {
      s.files().RequireOneName(plain_path, plain_op);
      s.files().RequireOneName(EncryptedPath(plain_path), coded_op);
    } catch (const FileError& e) {
      StopOnFileError(s, e, what_stopped);
    }
  }
}

// A target made anew from its source, with the source's permissions.
ReplaceOptions MadeFrom(const std::string& source) {
  ReplaceOptions options;
  options.links = ReplaceOptions::Links::kReplaceLink;
  options.permissions_from = source;
  return options;
}

}  // namespace

std::string EncryptedPath(std::string_view plain_path) { return EncryptedSibling(plain_path); }

std::string EncipherIndexFile(std::string_view plain, std::string_view password, float seed) {
  KeyStream stream = StreamFor(seed);
  std::string out;
  out.reserve(kEncryptedHeader.size() + password.size() + plain.size());
  out += kEncryptedHeader;
  AppendXored(out, password, stream);
  AppendXored(out, plain, stream);
  return out;
}

Deciphered DecipherIndexFile(std::string_view coded, std::string_view password, float seed) {
  KeyStream stream = StreamFor(seed);
  std::string_view header = coded.substr(0, std::min(coded.size(), kEncryptedHeader.size()));
  coded.remove_prefix(header.size());
  // The password as the file holds it: cleared when it goes, like the typed one.
  Secret candidate;
  for (char b : coded.substr(0, std::min(coded.size(), password.size()))) {
    char c = static_cast<char>(static_cast<std::uint8_t>(b) ^ stream.NextKeyByte());
    candidate.Append({&c, 1});
    ClearBytes(&c, 1);
  }
  coded.remove_prefix(candidate.size());
  if (header != kEncryptedHeader) return {DecipherFault::kHeader, {}};
  if (candidate.view() != password) return {DecipherFault::kPassword, {}};
  Deciphered out;
  out.plain.reserve(coded.size());
  AppendXored(out.plain, coded, stream);
  return out;
}

void EncryptDirectory(State& s, std::string_view password) {
  TextScreen& scr = s.screen();
  Files& files = s.files();
  float seed = SeedOrStop(s, password);
  ClearedOnExit<float> clear_seed(seed);

  // An encrypted file already here would be replaced by an encryption of
  // an empty index, or left beside a plain file that a later decryption
  // overwrites: refuse before converting anything.
  std::vector<std::string> present;
  for (int n = 0; n < kIndexFileCount; ++n) {
    std::string coded = EncryptedPath(IndexFilePathIn(s.DataDirectory, n));
    if (files.FileExists(coded)) present.push_back("  " + coded + sjis::Lit("が既にあります。"));
  }
  if (!present.empty()) {
    present.push_back(
        sjis::Lit("  暗号化ﾌｧｲﾙを解読してから暗号化して下さい。何も変えていません。"));
    present.push_back(sjis::Lit("  何かｷｰを押してください。"));
    StopRun(s, present);
  }

  RequireOneNameEach(s, FileError::Op::kDelete, FileError::Op::kWrite,
                     "  暗号化を中止しました。何も変えていません。");

  for (int n = 0; n < kIndexFileCount; ++n) {
    const std::string plain_path = IndexFilePathIn(s.DataDirectory, n);
    const std::string coded_path = EncryptedPath(plain_path);
    try {
      // A missing index file is taken as the empty one that loading would create.
      const bool present_on_disk = files.FileExists(plain_path);
      std::string plain = present_on_disk ? files.ReadText(plain_path) : EmptyIndexFile();
      files.Replace(coded_path, EncipherIndexFile(plain, password, seed),
                    MadeFrom(present_on_disk ? plain_path : std::string()));
      scr.Write("  " + plain_path + " --> " + coded_path);
      scr.NewLine();
      if (present_on_disk) files.Delete(plain_path);
    } catch (const FileError& e) {
      StopOnFileError(s, e, "  暗号化を中止しました。");
    }
  }
}

void DecryptDirectory(State& s, std::string_view password) {
  TextScreen& scr = s.screen();
  Files& files = s.files();
  float seed = SeedOrStop(s, password);
  ClearedOnExit<float> clear_seed(seed);
  RequireOneNameEach(s, FileError::Op::kWrite, FileError::Op::kDelete,
                     "  解読を中止しました。何も変えていません。");

  for (int n = 0; n < kIndexFileCount; ++n) {
    const std::string plain_path = IndexFilePathIn(s.DataDirectory, n);
    const std::string coded_path = EncryptedPath(plain_path);
    if (!files.FileExists(coded_path)) {
      scr.Write("  " + coded_path + sjis::Lit("がありません。"));
      scr.NewLine();
      continue;
    }
    try {
      Deciphered d = DecipherIndexFile(files.ReadBinary(coded_path), password, seed);
      if (d.fault == DecipherFault::kHeader)
        StopOnCheck(s, "  Veln の暗号化ファイルではありません！");
      if (d.fault == DecipherFault::kPassword) StopOnCheck(s, "  パスワードが違います！");
      files.Replace(plain_path, d.plain, MadeFrom(coded_path));
      files.Delete(coded_path);
    } catch (const FileError& e) {
      StopOnFileError(s, e, "  解読を中止しました。");
    }
    scr.Write("  " + coded_path + " --> " + plain_path);
    scr.NewLine();
  }
}

}  // namespace veln
