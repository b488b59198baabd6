#include "platform/host/config_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace veln {
namespace {

TEST(ConfigHome, TheDirectoryThatHoldsTheConfigurationFile) {
  struct Case {
    ConfigPlace place;
    std::string dir;
  };
  const Case cases[] = {
      // A program in a directory of one's own keeps the file beside itself.
      {{"", "", "/home/u/veln", true, "/home/u/.xdg", "/home/u"}, "/home/u/veln"},
      // VELN_PROGRAM_DIR wins, installed or not.
      {{"/srv/veln/", "", "/usr/bin", false, "/x", "/home/u"}, "/srv/veln"},
      {{"/srv/veln", "", "/home/u/veln", true, "", "/home/u"}, "/srv/veln"},
      // An installed program: the XDG directory, by default under HOME.
      {{"", "", "/usr/bin", false, "/home/u/.xdg/", "/home/u"}, "/home/u/.xdg/veln"},
      {{"", "", "/usr/bin", false, "", "/home/u/"}, "/home/u/.config/veln"},
      {{"", "", "/opt/veln/bin", false, "", "/home/u"}, "/home/u/.config/veln"},
      {{"", "", "/usr/bin", false, "", "/"}, "/.config/veln"},
      // A relative XDG_CONFIG_HOME is ignored.
      {{"", "", "/usr/bin", false, "rel/conf", "/home/u"}, "/home/u/.config/veln"},
      // Root can write /usr/bin, but the system's program directories are
      // never used for the file.
      {{"", "", "/usr/bin", true, "", "/root"}, "/root/.config/veln"},
      {{"", "", "/usr/local/bin", true, "", "/root"}, "/root/.config/veln"},
      // Neither XDG_CONFIG_HOME nor HOME: beside the program after all.
      {{"", "", "/usr/bin", false, "", ""}, "/usr/bin"},
      {{"", "", "/usr/bin", false, "conf", "home"}, "/usr/bin"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConfigDirectoryOf(c.place), c.dir)
        << c.place.program_dir << " writable " << c.place.program_dir_writable << " xdg "
        << c.place.xdg_config_home << " home " << c.place.home;
}

TEST(ConfigHome, SystemProgramDirectories) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin", "/usr/games"})
    EXPECT_TRUE(IsSystemProgramDirectory(dir)) << dir;
  for (const char* dir : {"/usr/bin/x", "/usr", "/home/u/bin", "/opt/bin", ""})
    EXPECT_FALSE(IsSystemProgramDirectory(dir)) << dir;
}

TEST(ConfigHome, TheDirectoryIsMadeWithItsParentsForTheUserAlone) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/veln-config-home-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path base = tmpl;
  std::string dir = (base / "home/.config/veln").string();
  ASSERT_TRUE(MakeConfigDirectory(dir));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakeConfigDirectory(dir)) << "an existing directory is fine";
  // A file in the way is no directory.
  std::string blocked = (base / "file").string();
  FILE* f = fopen(blocked.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_FALSE(MakeConfigDirectory(blocked));
  EXPECT_FALSE(MakeConfigDirectory(blocked + "/veln"));
  fs::remove_all(base);
}

// The program's path is only an answer: the configuration's directory is
// made where the file is first written, and then only the one the host
// chose (the XDG one), never one the user named or the program's own.
TEST(ConfigHome, AskingTheProgramPathMakesNothingAndTheFirstWriteMakesTheChosenDirectory) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/veln-config-home-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path base = tmpl;
  const std::string xdg = (base / "xdg").string(), home = (base / "home").string();
  const ConfigPlace installed{"", "/usr/bin/veln", "/usr/bin", false, xdg, home};
  const ConfigPlace by_home{"", "/usr/bin/veln", "/usr/bin", false, "", home};
  const ConfigPlace named{(base / "named").string(), "", "", false, xdg, home};

  EXPECT_EQ(ConfigProgramPathOf(installed), xdg + "/veln/veln");
  EXPECT_EQ(ConfigProgramPathOf(by_home), home + "/.config/veln/veln");
  EXPECT_EQ(ConfigProgramPathOf(named), (base / "named").string() + "/veln");
  EXPECT_TRUE(fs::is_empty(base)) << "asking the path made a directory";

  MakeChosenConfigDirectory(named, (base / "named").string());
  MakeChosenConfigDirectory(installed, home + "/.config/veln");  // not this place's directory
  EXPECT_TRUE(fs::is_empty(base)) << "made a directory the host did not choose";

  MakeChosenConfigDirectory(installed, xdg + "/veln");
  struct stat st {};
  ASSERT_EQ(stat((xdg + "/veln").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(base);
}

}  // namespace
}  // namespace veln
