// A fresh address book on the headless machine, for tests.
//
// Drive D: is a scratch data directory and drive P: holds the program and
// its configuration file (which names D:\ as the data directory unless a
// test writes another). Keys go in as a script; the screen, the graphics,
// the bell and the files come back out.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/headless/headless.h"
#include "book/state.h"

namespace veln::test {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The current directory is `dir` until this goes out of scope.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// A whole number from the environment; `fallback` when it is unset or empty.
long EnvLong(const char* name, long fallback);

// A host file's bytes (empty when it cannot be read), and writing them.
std::string Slurp(const std::filesystem::path& p);
void Spit(const std::filesystem::path& p, std::string_view bytes);

// Fails the test for each temporary file of an unfinished replace
// (".veln-…") anywhere under the directory.
void ExpectNoTemporaryFiles(const std::filesystem::path& dir);

// Shift-JIS bytes of a UTF-8 text; fails the test (aborts) on a character it cannot hold.
std::string Sj(std::string_view utf8);
// The keys that type a UTF-8 text, one character per key.
std::vector<std::string> TypeKeys(std::string_view utf8);

// The headless machine with `files` in place of its host files: a decorator
// over them, as a rule, for a State of its own.
Machine WithFiles(HeadlessMachine& hm, Files& files);

// Runs the program on the state to its end, or until the script runs out.
// Returns the exit code, or -1 when the script ran out first.
int RunScript(State& state);

class TestProgram {
 public:
  TestProgram();

  // Keys for the script: key values (see screen/key_reader.h) or text.
  TestProgram& Keys(std::initializer_list<std::string> keys);
  TestProgram& Type(std::string_view utf8);
  // Runs the program to its end, or until the script runs out. Returns the
  // exit code, or -1 when the script ran out first.
  int Run(std::string command_tail = "");

  // Screen rows as UTF-8 (a half character left by a cut shows as a blank).
  std::string Row(int row) const;
  std::string Rows(int first, int last) const;
  Colour ColourAt(int row, int column) const { return hm.screen.At(row, column).colour; }
  int Pixel(int x, int y) const { return hm.graphics.At(x, y); }
  int Beeps() const { return hm.bell.rings; }

  std::filesystem::path DataPath(std::string_view name) const { return data.path() / name; }
  std::string ReadData(std::string_view name) const;
  void WriteData(std::string_view name, std::string_view bytes) const;
  bool DataExists(std::string_view name) const;
  std::string ReadConfigFile() const;
  void WriteConfigFile(std::string_view bytes) const;

  // A card table of 64 cards, each field "<card>-<field>" (for fixtures).
  static std::string NumberedIndexFile();

  ScratchDir data;
  ScratchDir program;
  HeadlessMachine hm;
  State state;
};

// Whether two screens show the same cells (bytes and colours).
bool SameCells(const TextScreen& a, const TextScreen& b);

// The text of a screen row (80 bytes) as UTF-8.
std::string RowText(const TextScreen& screen, int row);

}  // namespace veln::test
