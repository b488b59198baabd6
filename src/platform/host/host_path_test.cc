// DOS paths with ".." on a drive: at the drive's root ".." stays there, as
// DOS keeps it, so no path names a host directory outside the drive's.
#include <gtest/gtest.h>

#include "platform/host/host_files.h"
#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;

TEST(HostPath, DotDotNeverLeavesADrivesDirectory) {
  test::ScratchDir scratch;
  const fs::path d = scratch.path() / "drive-d";
  fs::create_directories(d / "ADR");
  fs::create_directories(scratch.path() / "outside");
  HostFiles files([&](char letter) -> std::optional<fs::path> {
    if (letter == 'D') return d;
    return std::nullopt;
  });
  struct Case {
    const char* dos;
    fs::path host;
  } const cases[] = {
      {"D:\\..\\outside", d / "outside"},
      {"D:\\..\\..\\..\\outside\\x", d / "outside" / "x"},
      {"D:..\\outside", d / "outside"},
      {"D:\\ADR\\..\\..\\outside", d / "outside"},
      {"D:\\ADR\\..\\x", d / "x"},
      {"D:\\ADR\\.\\..\\ADR\\x", d / "ADR" / "x"},
      {"D:\\..", d},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    auto host = files.HostPath(c.dos);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->lexically_normal(), c.host.lexically_normal());
  }
  EXPECT_FALSE(files.DirectoryExists("D:\\..\\outside"));
}

}  // namespace
}  // namespace veln
