/*
 * Builds a headless machine over two scratch directories, feeds it keys and turns its screen and
 * files back into text to check. Keys and Type fill the keyboard queue before Run starts the
 * program, and Row and Rows read the screen afterwards. The text helpers convert between UTF-8 and
 * Shift-JIS, and the file helpers work directly on the host.
 */
#include "support/test_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sjis.h"
#include "shell/startup.h"
#include "book/card.h"

namespace veln::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "veln-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's in tmpl, so path_ is taken from it afterwards.
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // Errors go into ec and are dropped, since a destructor must not throw.
  std::error_code ec;
  // Make everything removable again (tests make files read-only).
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// The old directory is saved before the change, so the destructor can go back to it.
InDirectory::InDirectory(const fs::path& dir) : old_(fs::current_path()) {
  fs::current_path(dir);
}

InDirectory::~InDirectory() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

long EnvLong(const char* name, long fallback) {
  const char* v = std::getenv(name);
  // Text that does not start with a number gives 0, not the fallback.
  return v && *v ? std::atol(v) : fallback;
}

void ExpectNoTemporaryFiles(const fs::path& dir) {
  // This iterator throws when the directory cannot be opened, so a wrong path does not pass as a
  // clean one.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().starts_with(".veln-"))
      ADD_FAILURE() << "temporary file left: " << e.path();
}

std::string Sj(std::string_view utf8) {
  auto bytes = sjis::FromUtf8(utf8);
  if (!bytes) std::abort();
  return *bytes;
}

// NextUtf8 moves i past the character it reads, so the loop has no step of its own. Both bytes of
// a double-byte character go into one key.
std::vector<std::string> TypeKeys(std::string_view utf8) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = sjis::NextUtf8(utf8, i);
    auto bytes = sjis::Encode(c);
    if (!bytes) std::abort();
    keys.push_back(*bytes);
  }
  return keys;
}

// The members are built in the order they are declared: both directories must exist before hm
// takes their paths, and hm before state takes its machine.
TestProgram::TestProgram() : hm({{'D', data.path()}, {'P', program.path()}}), state(hm.machine()) {
  ConnectViews(state);
  hm.process.program_path = "P:\\VELN";
  WriteConfigFile("[Veln_T]\r\nDATA=D:\\\r\n\r\n");
}

TestProgram& TestProgram::Keys(std::initializer_list<std::string> keys) {
  for (const auto& k : keys) hm.keyboard.Push(k);
  return *this;
}

TestProgram& TestProgram::Type(std::string_view utf8) {
  for (auto& k : TypeKeys(utf8)) hm.keyboard.Push(std::move(k));
  return *this;
}

// Only the files differ; the screen, keyboard and the rest are those of hm, so a State on this
// Machine shares them with the State of hm.
Machine WithFiles(HeadlessMachine& hm, Files& files) {
  return Machine{hm.screen,  hm.graphics, hm.keyboard, files,
                 hm.process, hm.ports,    hm.kanji,    hm.bell};
}

// ScriptEnded is turned into a result here, so a test whose keys run out midway can still look at
// the screen.
int RunScript(State& state) {
  try {
    return RunVeln(state);
  } catch (const ScriptEnded&) {
    return -1;
  }
}

// Only the command tail is set anew; a second run goes on with the same state, machine and files.
int TestProgram::Run(std::string command_tail) {
  hm.process.command_tail = std::move(command_tail);
  return RunScript(state);
}

// Walks the columns from 1, taking two cells for a double-byte character and one otherwise. The
// result can therefore have fewer characters than columns, and a byte offset in it is not a
// column.
std::string RowText(const TextScreen& screen, int row) {
  std::string out;
  for (int c = 1; c <= kColumns;) {
    const Cell& cell = screen.At(row, c);
    unsigned char b = static_cast<unsigned char>(cell.byte);
    if (screen.StartsCharacter(row, c)) {
      const char pair[2] = {cell.byte, screen.At(row, c + 1).byte};
      // A pair that does not decode still gives one substitute character and uses up both columns.
      if (auto u = sjis::Decode(std::string_view(pair, 2)))
        sjis::AppendUtf8(out, *u);
      else
        out += "\xE3\x80\x93";
      c += 2;
      continue;
    }
    // A half without its partner shows as a blank, as the terminal shows it.
    if (cell.half != Half::kNone || b < 0x20 || sjis::IsLead(b)) {
      out += ' ';
    } else if (auto u = sjis::Decode(std::string_view(&cell.byte, 1))) {
      sjis::AppendUtf8(out, *u);
    } else {
      out += '?';
    }
    ++c;
  }
  return out;
}

bool SameCells(const TextScreen& a, const TextScreen& b) {
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

std::string TestProgram::Row(int row) const { return RowText(hm.screen, row); }

std::string TestProgram::Rows(int first, int last) const {
  std::string out;
  for (int r = first; r <= last; ++r) out += Row(r) + "\n";
  return out;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream closes on return, so a Slurp right after this sees the bytes.
void Spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestProgram::ReadData(std::string_view name) const { return Slurp(DataPath(name)); }
void TestProgram::WriteData(std::string_view name, std::string_view bytes) const {
  Spit(DataPath(name), bytes);
}
bool TestProgram::DataExists(std::string_view name) const { return fs::exists(DataPath(name)); }
std::string TestProgram::ReadConfigFile() const { return Slurp(program.path() / "VELN_T.INI"); }
void TestProgram::WriteConfigFile(std::string_view bytes) const {
  Spit(program.path() / "VELN_T.INI", bytes);
}

// One field per line, all fields of a card together: field 1 of card 2 is the line "2-1", so a
// misplaced field shows where it came from.
std::string TestProgram::NumberedIndexFile() {
  std::string out;
  for (int c = 0; c < kCardCount; ++c)
    for (int f = 0; f < kFieldCount; ++f)
      out += std::to_string(c) + "-" + std::to_string(f) + "\r\n";
  return out;
}

}  // namespace veln::test
