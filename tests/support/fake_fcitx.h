// A stand-in for fcitx5-remote, put first on PATH while it lives: it logs
// each argument it is run with ("state" for none), one a line, and answers
// the state it was given when asked without one.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/test_program.h"

namespace veln::test {

class FakeFcitx {
 public:
  explicit FakeFcitx(const char* state) {
    log_ = dir_.path() / "log";
    std::ofstream script(dir_.path() / "fcitx5-remote");
    script << "#!/bin/sh\n"
           << "echo \"${1:-state}\" >> '" << log_.string() << "'\n"
           << "[ -z \"$1\" ] && echo " << state << "\n"
           << "exit 0\n";
    script.close();
    chmod((dir_.path() / "fcitx5-remote").c_str(), 0755);
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~FakeFcitx() { setenv("PATH", old_path_.c_str(), 1); }
  FakeFcitx(const FakeFcitx&) = delete;
  FakeFcitx& operator=(const FakeFcitx&) = delete;
  std::string Log() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  ScratchDir dir_;
  std::filesystem::path log_;
  std::string old_path_;
};

}  // namespace veln::test
