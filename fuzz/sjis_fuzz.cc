// The Shift-JIS rules on any bytes: iteration, trimming and cutting keep
// characters whole except where a byte cut is asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sjis.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t width = data[0] % 90;
  std::string_view s(reinterpret_cast<const char*>(data + 1), size - 1);

  // Walking by characters covers every byte once, with 1- or 2-byte steps.
  std::size_t walked = 0, chars = 0;
  while (walked < s.size()) {
    std::size_t n = sjis::CharBytes(s, walked);
    Check(n == 1 || n == 2);
    Check(sjis::IsCharBoundary(s, walked));
    walked += n;
    ++chars;
  }
  Check(walked == s.size());
  bool lone_lead_at_end =
      !s.empty() && sjis::IsLead(s.back()) && sjis::IsCharBoundary(s, s.size() - 1);
  Check(sjis::CharCount(s) == chars - (lone_lead_at_end ? 1 : 0));

  // First/last and the rests put the text back together at a boundary.
  Check(std::string(sjis::FirstChar(s)) + std::string(sjis::AllButFirst(s)) == s);
  Check(std::string(sjis::AllButLast(s)) + std::string(sjis::LastChar(s)) == s);
  Check(sjis::IsCharBoundary(s, sjis::AllButLast(s).size()));

  // Trimming removes only whole blanks, at a boundary, and is idempotent.
  std::string_view trimmed = sjis::TrimRight(s);
  Check(s.substr(0, trimmed.size()) == trimmed);
  Check(sjis::IsCharBoundary(s, trimmed.size()));
  Check(sjis::TrimRight(trimmed) == trimmed);
  for (std::size_t i = trimmed.size(); i < s.size(); i += sjis::CharBytes(s, i)) {
    bool blank = s[i] == ' ' ||
                 (static_cast<unsigned char>(s[i]) == 0x81 && i + 1 < s.size() && s[i + 1] == 0x40);
    Check(blank);
  }

  // Fit cuts bytes exactly; FitWhole never splits a character.
  std::string fit = sjis::Fit(s, width);
  Check(fit.size() == width);
  Check(fit.compare(0, std::min(width, s.size()), s.substr(0, std::min(width, s.size()))) == 0);
  std::string whole = sjis::FitWhole(s, width);
  Check(whole.size() == width);
  std::size_t kept = 0;
  while (kept < s.size() && kept + sjis::CharBytes(s, kept) <= width)
    kept += sjis::CharBytes(s, kept);
  Check(whole.compare(0, kept, s.substr(0, kept)) == 0);

  // Upper-casing changes single-byte letters only.
  std::string upper = sjis::UpperAscii(s);
  Check(upper.size() == s.size());
  for (std::size_t i = 0; i < s.size(); i += sjis::CharBytes(s, i)) {
    std::size_t n = sjis::CharBytes(s, i);
    if (n == 2) Check(upper.compare(i, 2, s.substr(i, 2)) == 0);
  }

  // Unicode at the edges: what decodes, encodes back to a code that decodes alike.
  std::string utf8 = sjis::ToUtf8(s);
  if (auto back = sjis::FromUtf8(utf8)) Check(sjis::ToUtf8(*back) == utf8);
  return 0;
}
