// The Japanese input method on Linux: fcitx5, switched with fcitx5-remote
// the way editors switch it off outside insert mode.
//
// When fcitx5-remote is not on PATH, or it does not answer that an input
// method runs, nothing is switched and nothing is reported.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace veln {

class Fcitx5Input : public KanjiInput {
 public:
  explicit Fcitx5Input(std::string program = "fcitx5-remote") : program_(std::move(program)) {}
  std::optional<int> ReadMode() override;
  void SetMode(int mode) override;

 private:
  // Runs the program with one optional argument; its standard output, or
  // nullopt when it could not be run or failed.
  std::optional<std::string> Run(const char* argument);

  std::string program_;
  bool missing_ = false;  // not on PATH: never try again
};

}  // namespace veln
