// Writes the character tables the program carries instead of opening iconv
// when it runs: run by the build, it asks the C library's iconv once for
// every code and writes
//
//   sjis_tables.inc     the Unicode character of every double-byte
//                       Shift-JIS code (CP932 with the NEC box row
//                       0x86A2-0x86ED as U+2500-U+254B), and the CP932
//                       bytes of every Unicode character CP932 holds;
//   euc_jp_table.inc    the EUC-JP bytes (eucJP-ms, then EUC-JP) of those
//                       characters where they are not the Shift-JIS code's
//                       own JIS row and cell.
//
//   sjis_tables_gen SJIS_TABLES EUC_JP_TABLE
//
// It fails, writing nothing, where iconv lacks a charset: the program
// would otherwise carry empty tables.
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sjis.h"

namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::fprintf(stderr, "sjis_tables_gen: iconv has no %s to %s\n", from, to);
      std::exit(1);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The whole input converted, or nothing when any of it fails.
  std::string operator()(const std::string& in) const {
    std::string copy = in;
    char out[16];
    char* ip = copy.data();
    char* op = out;
    std::size_t il = copy.size(), ol = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return {};
    // A character that leaves the converter in a shift state is not held.
    char* flush_out = op;
    std::size_t flush_left = ol;
    if (iconv(cd_, nullptr, nullptr, &flush_out, &flush_left) == static_cast<std::size_t>(-1))
      return {};
    return std::string(out, static_cast<std::size_t>(op - out));
  }

 private:
  iconv_t cd_;
};

std::string Wide(char32_t c) {
  wchar_t w = static_cast<wchar_t>(c);
  return std::string(reinterpret_cast<const char*>(&w), sizeof w);
}

std::optional<char32_t> OneChar(const std::string& wide) {
  if (wide.size() != sizeof(wchar_t)) return std::nullopt;
  wchar_t w;
  std::memcpy(&w, wide.data(), sizeof w);
  return static_cast<char32_t>(w);
}

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// The EUC-JP bytes the CP932 code stands for by arithmetic alone: the same
// character set, its row and cell moved (as EucJp in terminal/charset.cc
// reckons them). Empty where there is none.
std::string EucByRule(unsigned code) {
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  if (code >= 0xA1 && code <= 0xDF) return std::string{'\x8E', static_cast<char>(code)};
  unsigned lead = code >> 8, trail = code & 0xFF;
  if (!sjis::IsLead(static_cast<unsigned char>(lead)) ||
      !sjis::IsTrail(static_cast<unsigned char>(trail)))
    return {};
  auto [row, cell] = sjis::ToJis(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
  if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return {};
  return std::string{static_cast<char>(row + 0x80), static_cast<char>(cell + 0x80)};
}

bool Write(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "sjis_tables_gen: cannot write %s\n", path);
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sjis_tables_gen SJIS_TABLES EUC_JP_TABLE\n");
    return 2;
  }
  Converter decode("WCHAR_T", "CP932"), encode("CP932", "WCHAR_T");
  Converter euc_ms("EUC-JP-MS", "WCHAR_T"), euc("EUC-JP", "WCHAR_T");

  // Every double-byte code, lead by lead and trail by trail.
  std::ostringstream sj;
  sj << "// Written by sjis_tables_gen from the C library's iconv; do not edit.\n"
        "// The Unicode character of each double-byte code, 0 for none: lead bytes\n"
        "// 0x81-0x9F and 0xE0-0xFC, each with trail bytes 0x40-0x7E and 0x80-0xFC.\n"
        "constexpr char16_t kDoubleByteChars["
     << sjis::kLeadBytes * sjis::kTrailBytes << "] = {\n";
  int decoded = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!sjis::IsLead(static_cast<unsigned char>(lead))) continue;
    sj << "  // lead " << Hex(lead, 2) << "\n ";
    int column = 0;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!sjis::IsTrail(static_cast<unsigned char>(trail))) continue;
      unsigned code = lead * 256 + trail;
      char32_t c = 0;
      if (sjis::IsBoxCode(code)) {
        c = sjis::BoxCharOf(code);
      } else if (auto one = OneChar(decode({static_cast<char>(lead), static_cast<char>(trail)}))) {
        c = *one;
      }
      if (c > 0xFFFF) {
        std::fprintf(stderr, "sjis_tables_gen: %X decodes beyond the BMP\n", code);
        return 1;
      }
      if (c) ++decoded;
      sj << " " << Hex(static_cast<unsigned>(c), 4) << ",";
      if (++column % 12 == 0) sj << "\n ";
    }
    sj << "\n";
  }
  sj << "};\n\n";

  // Every Unicode character CP932 holds, above ASCII (which it holds as it is).
  struct Pair {
    char32_t c;
    unsigned code;
  };
  std::vector<Pair> pairs;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string bytes = encode(Wide(c));
    if (bytes.empty()) continue;
    if (c > 0xFFFF) {
      std::fprintf(stderr, "sjis_tables_gen: U+%X beyond the BMP is held\n", static_cast<unsigned>(c));
      return 1;
    }
    unsigned code = bytes.size() == 1 ? static_cast<unsigned char>(bytes[0])
                                      : static_cast<unsigned char>(bytes[0]) * 256u +
                                            static_cast<unsigned char>(bytes[1]);
    if (bytes.size() > 2 || (c < 0x80 && code != c)) {
      std::fprintf(stderr, "sjis_tables_gen: U+%X has an unexpected code\n", static_cast<unsigned>(c));
      return 1;
    }
    if (c >= 0x80) pairs.push_back({c, code});
  }
  sj << "// The Unicode characters above ASCII that CP932 holds, in order, and their\n"
        "// codes (a single byte below 0x100).\n"
        "constexpr char16_t kEncodedChars["
     << pairs.size() << "] = {\n ";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    sj << " " << Hex(static_cast<unsigned>(pairs[i].c), 4) << ",";
    if (i % 12 == 11) sj << "\n ";
  }
  sj << "\n};\nconstexpr std::uint16_t kEncodedCodes[" << pairs.size() << "] = {\n ";
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    sj << " " << Hex(pairs[i].code, 4) << ",";
    if (i % 12 == 11) sj << "\n ";
  }
  sj << "\n};\n";

  // EUC-JP: the characters CP932 holds, where iconv's bytes are not those
  // of the CP932 code's own row and cell.
  std::ostringstream eu;
  eu << "// Written by sjis_tables_gen from the C library's iconv; do not edit.\n"
        "// The characters CP932 holds whose EUC-JP bytes (eucJP-ms, else EUC-JP)\n"
        "// are not their CP932 code's row and cell, in order, with those bytes\n"
        "// (length, then up to three; length 0: EUC-JP has no such character).\n";
  std::vector<Pair> all = {{0, 0}};
  for (char32_t c = 1; c < 0x80; ++c) all.push_back({c, static_cast<unsigned>(c)});
  all.insert(all.end(), pairs.begin(), pairs.end());
  std::vector<std::pair<char32_t, std::string>> odd;
  for (const Pair& p : all) {
    std::string bytes = euc_ms(Wide(p.c));
    if (bytes.empty()) bytes = euc(Wide(p.c));
    if (bytes.size() > 3) {
      std::fprintf(stderr, "sjis_tables_gen: U+%X is long in EUC-JP\n", static_cast<unsigned>(p.c));
      return 1;
    }
    if (bytes != EucByRule(p.code)) odd.push_back({p.c, bytes});
  }
  eu << "constexpr char16_t kEucJpOddChars[" << odd.size() << "] = {\n ";
  for (std::size_t i = 0; i < odd.size(); ++i) {
    eu << " " << Hex(static_cast<unsigned>(odd[i].first), 4) << ",";
    if (i % 12 == 11) eu << "\n ";
  }
  eu << "\n};\nconstexpr unsigned char kEucJpOddBytes[" << odd.size() << "][4] = {\n";
  for (const auto& [c, bytes] : odd) {
    eu << "  {" << bytes.size();
    for (unsigned char b : bytes) eu << ", " << Hex(b, 2);
    eu << "},\n";
  }
  eu << "};\n";

  if (decoded < 7000 || pairs.size() < 7000) {
    std::fprintf(stderr, "sjis_tables_gen: iconv's CP932 looks incomplete\n");
    return 1;
  }
  return Write(argv[1], sj.str()) && Write(argv[2], eu.str()) ? 0 : 1;
}
