/*
 * Checks LineReader against a second, simpler form of the line rules and then checks its line
 * limit. ByteByByte steps through a text one byte at a time, while the reader takes runs of
 * ordinary bytes at once; on random texts both must give the same lines.
 */
#include "store/text_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace veln {
namespace {

// The line rules one byte at a time, as plainly as they read: the reader
// must split every text exactly so.
std::vector<std::string> ByteByByte(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // Kept outside the loop over lines: the LF of a CR LF is only met when the next line is read.
  bool skip_lf = false;
  auto at_end = [&] { return pos >= bytes.size() || bytes[pos] == '\x1A'; };
  while (!at_end()) {
    std::string line;
    bool lf_in_data = false;
    bool ended = false;
    while (pos < bytes.size() && !ended) {
      char b = bytes[pos];
      if (b == '\x1A') {
        pos = bytes.size();
        break;
      }
      ++pos;
      // A NUL leaves both flags alone, so in CR NUL LF the LF still belongs to the line end.
      if (b == '\0') continue;
      if (b == '\n') {
        if (skip_lf) {
          // Only one LF goes with a CR; in CR LF LF the second is data.
          skip_lf = false;
          continue;
        }
        line += b;
        lf_in_data = true;
        continue;
      }
      skip_lf = false;
      if (b == '\r') {
        if (lf_in_data) {
          line += b;
          lf_in_data = false;
          continue;
        }
        skip_lf = true;
        ended = true;
        continue;
      }
      line += b;
      lf_in_data = false;
    }
    // "a\r\n" gives "a" and an empty line, since the LF is still unread after the CR and the text
    // is not at its end. "a\r" gives "a" alone.
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReadAll(std::string_view bytes) {
  std::vector<std::string> lines;
  LineReader r(bytes);
  while (!r.AtEnd()) lines.push_back(r.Next());
  return lines;
}

TEST(LineReader, AgreesWithTheByteRulesOnRandomTexts) {
  // Short texts dense with line ends, and long ones with long runs between them.
  const std::string dense = {'a', '\r', '\n', '\0', '\x1A', '\x82', 'b', '\r', '\n'};
  const std::string sparse = std::string(40, 'a') + "\x82\x40\r\n\r\n\n\0\x1A";
  // The fixed seed gives the same texts in each run, so the round number printed on a failure is
  // enough to find the text again.
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    const std::string& alphabet = round % 2 ? dense : sparse;
    // Odd rounds take up to 23 bytes from the dense alphabet, even ones up to 299 from the sparse
    // one.
    std::string text(rng() % (round % 2 ? 24 : 300), ' ');
    for (char& b : text) b = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(ReadAll(text), ByteByByte(text)) << round;
  }
}

TEST(LineReader, KeepsOnlyTheFirstBytesOfALongLineInWholeCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"short lines are whole", "abc\r\nde", {"abc", "de"}},
      {"a long line is cut, the next one read", "abcdefgh\r\nxy", {"abcd", "xy"}},
      {"a double-byte character that fits is kept", "ab\x82\xA0\x82\xA0\r\nz", {"ab\x82\xA0", "z"}},
      {"a double-byte character is never halved", "abc\x82\xA0\r\nz", {"abc", "z"}},
      {"the cut counts bytes after dropped NULs", std::string("a\0b\0c\0d\0e", 9), {"abcd"}},
      {"an LF kept in a line counts too", "a\nbcdef", {"a\nbc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // With a limit of 4, "abc" and a double-byte character would keep a lone lead byte; it is
    // dropped, and the line ends up with 3 bytes.
    LineReader r(c.text, 4);
    std::vector<std::string> lines;
    while (!r.AtEnd()) lines.push_back(r.Next());
    EXPECT_EQ(lines, c.lines);
  }
  LineReader r("abcdefgh\r\nxy", 4);
  r.Next();
  EXPECT_TRUE(r.LastLineCut());
  // The flag speaks of the last line read only: NextInto resets it before it reads "xy".
  r.Next();
  EXPECT_FALSE(r.LastLineCut());
}

}  // namespace
}  // namespace veln
