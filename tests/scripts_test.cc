// The scripts a new user runs first, run against stand-ins for the package
// tools and CMake: what they would install and build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;

// A copy of scripts/ and demo/ with tools on PATH that only log their
// arguments, one call a line ("apt-get install -y -q cmake ...").
class ScriptRun {
 public:
  ScriptRun() {
    fs::path source = VELN_SOURCE_DIR;
    for (const char* dir : {"scripts", "demo"}) {
      fs::create_directories(root() / dir);
      fs::copy(source / dir, root() / dir, fs::copy_options::recursive);
    }
    fs::create_directories(bin());
    // Nothing is installed; every tool logs its call.
    Tool("dpkg-query", "exit 1");
    Tool("apt-get", "");
    Tool("sudo", "\"$@\"");
    // CMake's build makes the program: a stand-in that says where it runs.
    Tool("cmake",
         "case \" $* \" in *' --build '*) mkdir -p \"$VELN_ROOT/build\"; printf '%s\\n' "
         "'#!/bin/sh' 'echo \"program in $(pwd) with $VELN_PROGRAM_DIR\"' > "
         "\"$VELN_ROOT/build/veln\"; chmod +x \"$VELN_ROOT/build/veln\";; esac");
  }

  fs::path root() const { return dir_.path() / "root"; }
  fs::path bin() const { return dir_.path() / "bin"; }
  fs::path demo_dir() const { return dir_.path() / "demo data"; }

  // Runs the script; returns its standard output.
  std::string Run(const std::string& script, const std::string& args = "") {
    std::string out = (dir_.path() / "out").string();
    std::string command = "cd / && env PATH='" + bin().string() + ":/usr/bin:/bin' VELN_ROOT='" +
                          root().string() + "' VELN_DEMO_DIR='" + demo_dir().string() + "' sh '" +
                          (root() / "scripts" / script).string() + "' " + args + " > '" + out +
                          "' 2>&1";
    status_ = std::system(command.c_str());
    return test::Slurp(out);
  }
  int status() const { return status_; }
  // The logged calls of one tool.
  std::vector<std::string> Calls(const std::string& tool) const {
    std::vector<std::string> calls;
    std::istringstream in(test::Slurp(dir_.path() / (tool + ".log")));
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }
  // The packages of the apt-get install call.
  std::vector<std::string> Installed() const {
    std::vector<std::string> packages;
    for (const std::string& call : Calls("apt-get")) {
      std::istringstream words(call);
      std::string w;
      words >> w;
      if (w != "install") continue;
      while (words >> w)
        if (w[0] != '-') packages.push_back(w);
    }
    return packages;
  }

 private:
  void Tool(const std::string& name, const std::string& body) {
    fs::path p = bin() / name;
    test::Spit(p, "#!/bin/sh\necho \"$*\" >> '" + (dir_.path() / (name + ".log")).string() + "'\n" +
                      body + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }

  test::ScratchDir dir_;
  int status_ = -1;
};

bool Has(const std::vector<std::string>& v, const std::string& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// The demo's first run builds the program alone and installs only what
// building it needs: no test framework, benchmark library or test tools.
TEST(Scripts, TheDemoBuildsAndInstallsOnlyWhatTheProgramNeeds) {
  ScriptRun run;
  std::string out = run.Run("demo");
  ASSERT_EQ(run.status(), 0) << out;
  std::vector<std::string> packages = run.Installed();
  const std::vector<std::string> program = {
      "cmake",      "ninja-build", "g++",         "pkg-config", "libncurses-dev",
      "libpng-dev", "libacl1-dev", "libattr1-dev"};  // configuring needs them
  for (const std::string& needed : program) EXPECT_TRUE(Has(packages, needed)) << needed;
  for (const std::string& p : packages)
    EXPECT_TRUE(Has(program, p)) << p << " is not needed to build the program";
  std::vector<std::string> cmake = run.Calls("cmake");
  ASSERT_EQ(cmake.size(), 2u) << out;
  EXPECT_NE(cmake[0].find("-DVELN_TESTS=OFF"), std::string::npos) << cmake[0];
  EXPECT_NE(cmake[0].find("-DVELN_BENCH=OFF"), std::string::npos) << cmake[0];
  EXPECT_TRUE(cmake[1].find("--target veln") != std::string::npos) << cmake[1];
  // The program runs in the demo directory, seeded with the demo book.
  EXPECT_NE(out.find("data directory " + run.demo_dir().string()), std::string::npos) << out;
  EXPECT_NE(out.find("program in " + run.demo_dir().string() + " with " + run.demo_dir().string()),
            std::string::npos)
      << out;
  EXPECT_TRUE(fs::exists(run.demo_dir() / "ADRS_J2.DAT"));

  // Edits stay: a second run keeps the files it finds.
  test::Spit(run.demo_dir() / "ADRS_J2.DAT", "edited");
  run.Run("demo");
  EXPECT_EQ(test::Slurp(run.demo_dir() / "ADRS_J2.DAT"), "edited");
}

// A fresh Debian machine of any release gets what the tests need: no
// package named after one release's version (libclang-rt-14-dev).
TEST(Scripts, SetupNamesNoPackageOfOneRelease) {
  ScriptRun run;
  std::string out = run.Run("setup");
  ASSERT_EQ(run.status(), 0) << out;
  std::vector<std::string> packages = run.Installed();
  const std::regex versioned(R"(-[0-9]+(-|$))");
  for (const std::string& p : packages) EXPECT_FALSE(std::regex_search(p, versioned)) << p;
  for (const char* needed : {"libgtest-dev", "tmux", "clang", "libclang-rt-dev", "xvfb", "xterm",
                             "xdotool", "imagemagick", "fonts-vlgothic", "libncurses-dev"})
    EXPECT_TRUE(Has(packages, needed)) << needed;
}

}  // namespace
}  // namespace veln
