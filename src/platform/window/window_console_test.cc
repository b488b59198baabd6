#include "platform/window/window_console.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace veln::window {
namespace {

TEST(FrameGateTest, DrawsOnlyWhatChanged) {
  TextScreen screen;
  GraphicsPlane graphics;
  Overlay overlay;
  FrameGate gate;
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));  // the first frame
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  screen.Write("x");
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  graphics.Line(0, 0, 10, 0, 7);
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  screen.Locate(3, 3);
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  screen.ShowCursor(true);
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  overlay.composition = "a";
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  overlay.flash = true;
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
  EXPECT_FALSE(gate.Changed(screen, graphics, overlay));
  gate.Invalidate();
  EXPECT_TRUE(gate.Changed(screen, graphics, overlay));
}

TEST(WindowConsoleTest, ScaleFromTheEnvironment) {
  struct Case {
    const char* value;
    std::optional<int> scale;
  };
  const Case cases[] = {{"1", 1}, {"3", 3}, {"8", 8}, {"0", std::nullopt}, {"9", std::nullopt},
                        {"12", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    setenv("VELN_SCALE", c.value, 1);
    EXPECT_EQ(ScaleFromEnvironment(), c.scale) << c.value;
  }
  unsetenv("VELN_SCALE");
  EXPECT_EQ(ScaleFromEnvironment(), std::nullopt);
}

}  // namespace
}  // namespace veln::window
