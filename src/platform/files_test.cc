/*
 * Pins the wildcard rule: case is ignored, the whole name must match, and "*" may stand for
 * nothing.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(DosNameMatches, Wildcards) {
  EXPECT_TRUE(DosNameMatches("*.cod", "ADRS_J2.COD"));
  EXPECT_TRUE(DosNameMatches("ADRS_?2.*", "adrs_k2.dat"));
  EXPECT_FALSE(DosNameMatches("*.cod", "ADRS_J2.CODX"));
  EXPECT_FALSE(DosNameMatches("?.cod", "ab.cod"));
  EXPECT_TRUE(DosNameMatches("*", ""));
}

}  // namespace
}  // namespace veln
