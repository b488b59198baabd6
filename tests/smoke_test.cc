/*
 * Starts the program, feeds it a single q and expects exit code 0.
 */
#include <gtest/gtest.h>

#include "support/test_program.h"

namespace veln::test {
TEST(Smoke, StartsAndQuits) {
  TestProgram p;
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
}
}  // namespace veln::test
