#include "platform/terminal/terminal_machine.h"

#include <gtest/gtest.h>

#include "support/fake_fcitx.h"

namespace veln::terminal {
namespace {

constexpr int kOn = 2 | 0x8000, kOff = 1 | 0x8000;

TEST(TerminalKanji, ASwitchBeforeTheFirstFrameWaitsForIt) {
  test::FakeFcitx fake("2");
  TerminalKanji kanji;
  // The start's switch: nothing is run, and the mode reads as asked.
  ASSERT_EQ(kanji.ReadMode(), 1);
  kanji.SetMode(kOff);
  EXPECT_EQ(kanji.ReadMode(), 1);
  EXPECT_EQ(fake.Log(), "");
  // The first frame is out: the input method is asked, and switched off.
  kanji.GoLive();
  EXPECT_EQ(fake.Log(), "state\n-c\n");
  kanji.GoLive();
  EXPECT_EQ(fake.Log(), "state\n-c\n");
  // From then on every switch goes straight through.
  kanji.SetMode(kOn);
  EXPECT_EQ(kanji.ReadMode(), 2);
  EXPECT_EQ(fake.Log(), "state\n-c\n-o\nstate\n");
}

TEST(TerminalKanji, NothingAskedBeforeTheFirstFrameRunsNothingThen) {
  test::FakeFcitx fake("1");
  TerminalKanji kanji;
  kanji.GoLive();
  EXPECT_EQ(fake.Log(), "");
}

TEST(TerminalKanji, WithoutAnInputMethodTheKeptSwitchIsDropped) {
  test::FakeFcitx fake("0");  // fcitx5-remote answers: no input method runs
  TerminalKanji kanji;
  kanji.SetMode(kOff);
  kanji.GoLive();
  EXPECT_EQ(fake.Log(), "state\n");
  EXPECT_EQ(kanji.ReadMode(), std::nullopt);
}

}  // namespace
}  // namespace veln::terminal
