/*
 * Checks that one digit from 1 to 8 is taken as the scale and that other values, an empty one and
 * an unset variable give nullopt.
 */
#include "platform/window/window_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace veln::window {
namespace {

TEST(WindowConsoleTest, ScaleFromTheEnvironment) {
  struct Case {
    const char* value;
    std::optional<int> scale;
  };
  const Case cases[] = {{"1", 1},
                        {"3", 3},
                        {"8", 8},
                        {"0", std::nullopt},
                        {"9", std::nullopt},
                        {"12", std::nullopt},
                        {"x", std::nullopt},
                        {"", std::nullopt}};
  for (const Case& c : cases) {
    // The variable is read afresh on each call, so setting it between calls is enough.
    setenv("VELN_SCALE", c.value, 1);
    EXPECT_EQ(ScaleFromEnvironment(), c.scale) << c.value;
  }
  // Left unset, so later tests do not inherit a scale.
  unsetenv("VELN_SCALE");
  EXPECT_EQ(ScaleFromEnvironment(), std::nullopt);
}

}  // namespace
}  // namespace veln::window
