// veln-card: the address book's cards as vCard or CSV, and contacts from
// vCard or CSV into the address book's index files.
//
// It uses the store and the Shift-JIS rules only: no screen, no console.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interchange/book.h"
#include "interchange/csv.h"
#include "interchange/import.h"
#include "interchange/vcard.h"
#include "platform/files.h"
#include "platform/host/host_files.h"
#include "platform/host/session.h"
#include "platform/sjis.h"
#include "store/index_format.h"

#ifndef VELN_VERSION
// Fallback for a build that passes no version, so --version still has something to print.
#define VELN_VERSION "unknown"
#endif

namespace fs = std::filesystem;
using namespace veln;
using namespace veln::card;

namespace {

// Exit status for a wrong command line, apart from the 1 that Export and Import return when the
// work itself fails. The last line of kHelp promises these numbers to scripts.
constexpr int kUsage = 2;

// The defaults and accepted values named here are written out again in the option loops of Export
// and Import, so a change to either side has to be made in both.
const char kHelp[] =
    "Usage: veln-card export [--data DIR] [--format vcard|csv] [--vcard-version 3.0|4.0]\n"
    "                        [--index LETTER]... [-o FILE]\n"
    "       veln-card import FILE... [--data DIR] [--dry-run] [--on-problem stop|skip|cut]\n"
    "       veln-card --help | --version\n"
    "\n"
    "Converts the address book's cards to and from vCard and CSV (UTF-8).\n"
    "\n"
    "export   writes every card with a name, of all nine index files or of those\n"
    "         named, to standard output or FILE.\n"
    "  --data DIR            the data directory holding ADRS_?2.DAT (default: .)\n"
    "  --format vcard|csv    vCard (default) or CSV: a header row, one column per\n"
    "                        field and the index file's title\n"
    "  --vcard-version V     3.0 (default) or 4.0\n"
    "  --index LETTER        J A K S T N H M Y (常用 あ か・が さ・ざ た・だ な\n"
    "                        は・ば・ぱ ま や・ら・わ); repeat it or give several, \"J,A\"\n"
    "  -o FILE               write FILE (replaced whole) instead of standard output\n"
    "\n"
    "import   reads vCard 2.1, 3.0 and 4.0 files and CSV files as export writes them\n"
    "         (\"-\" is standard input) and puts each contact on the first empty card\n"
    "         of its index file: the one its CATEGORIES names by title, else the row\n"
    "         of its reading (SOUND;X-IRMC-N, X-PHONETIC-LAST-NAME, SORT-AS,\n"
    "         SORT-STRING) or of its name when that begins with kana, else 常用.\n"
    "         A contact whose name and telephone number a card already holds is\n"
    "         skipped. Nothing is written until every contact has been placed.\n"
    "  --data DIR            the data directory (default: .)\n"
    "  --dry-run             print where each contact would go; write nothing\n"
    "  --on-problem MODE     what a character Shift-JIS cannot hold, a text longer\n"
    "                        than its field or a full index file does:\n"
    "                        stop (default) lists them and writes nothing; skip\n"
    "                        leaves those contacts out; cut cuts long texts at a\n"
    "                        whole character and writes \"〓\" for such a character\n"
    "\n"
    "Both refuse to run while encrypted files (*.COD) lie in the data directory.\n"
    "Both refuse a data directory that another program (the address book) has\n"
    "open, and hold it while they run.\n"
    "Exit status: 0 done, 1 failed (nothing written), 2 wrong usage.\n";

// Thrown for a wrong command line and caught in main, which prints the message and returns kUsage.
// Export and Import throw it only while going through their arguments, before a data directory is
// held or an input file is read.
struct Usage {
  std::string message;
};

// Goes to stderr, because stdout may be carrying the exported cards. The message is an argument of
// the format, not the format itself, so a percent sign in a file or contact name prints as it is.
void Error(const std::string& m) { std::fprintf(stderr, "veln-card: %s\n", m.c_str()); }

// Returns a copy, since a later strerror call may overwrite the text the C library hands out.
std::string ErrnoText(int e) { return std::strerror(e); }

// Shows the host path where the drive maps to one. With DataFiles that is drive D: alone; for
// another path the DOS name is turned from Shift-JIS into UTF-8 for the terminal.
std::string Describe(Files& files, const FileError& e) {
  auto host = files.HostPath(e.dos_path);
  std::string path = host ? host->string() : sjis::ToUtf8(e.dos_path);
  const char* op = e.op == FileError::Op::kRead ? "cannot read" : "cannot write";
  return path + ": " + op + ": " + ErrnoText(e.error);
}

// The data directory as drive D: of the Files layer.
struct DataFiles {
  // The drive lookup captures this and reads root at each call, so the object must stay where it
  // was built: a copy or a move would leave the lookup pointing at the old one. Export and Import
  // each keep one as a local for the whole run.
  explicit DataFiles(fs::path dir)
      : root(std::move(dir)),
        files([this](char c) -> std::optional<fs::path> {
          if (c == 'D') return root;
          return std::nullopt;
        }),
        book(files, "D:\\") {}
  fs::path root;
  HostFiles files;
  BookDirectory book;
  std::unique_ptr<DirectoryLock> hold;  // one program at a time in the directory
};

// Checks the directory and the encrypted files; returns 0 when it may be used.
int CheckDataDirectory(DataFiles& d) {
  // With the error code the check does not throw; a path that cannot be examined counts as no
  // directory and gets the same message.
  std::error_code ec;
  if (!fs::is_directory(d.root, ec)) {
    Error(d.root.string() + ": no such directory");
    return 1;
  }
  // The hold comes before the look for encrypted files and before the cards are read, so what is
  // found there stays true against other programs that respect the hold.
  LockOutcome taken = d.files.LockDirectory("D:\\", "veln-card");
  if (taken.held_elsewhere) {
    Error(d.root.string() + " is in use by another program (" +
          (taken.holder.empty() ? std::string("unknown") : "pid " + taken.holder) +
          "); end it first");
    return 1;
  }
  // Kept in the caller's DataFiles, so the hold lasts until Export or Import returns, past the
  // last write.
  d.hold = std::move(taken.lock);
  auto cod = d.book.EncryptedFiles();
  if (!cod.empty()) {
    std::string names;
    for (const auto& n : cod) names += (names.empty() ? "" : ", ") + n;
    Error(d.root.string() + " holds encrypted files (" + names +
          "); decrypt them with \"veln /D\" first");
    return 1;
  }
  return 0;
}

// Writes to descriptor 1 directly, past stdio's buffer, so a failure shows here and not at exit.
// On false, errno still tells the cause and Export reports it.
bool WriteStdout(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take fewer bytes than offered: of 10000 bytes with 4096 taken, the next round
    // offers the remaining 5904 from offset 4096.
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a host file whole through a temporary file and a rename.
bool ReplaceHostFile(const fs::path& path, const std::string& bytes, std::string& error) {
  session::HeldSignals held;  // no temporary file is left by a signal
  // The temporary file lies beside the target because rename cannot cross file systems. For
  // "out.vcf" the parent is empty, so the template becomes "./.out.vcf.XXXXXX".
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkstemp writes the chosen name over the X's in tmpl, so the unlink and rename calls below use
  // the real name.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    error = path.string() + ": cannot write: " + ErrnoText(errno);
    return false;
  }
  // For failures while fd is still open. The errno value comes in as an argument because close and
  // unlink may change errno before the message is built.
  auto fail = [&](int e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    error = path.string() + ": cannot write: " + ErrnoText(e);
    return false;
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  struct stat st {};
  // mkstemp makes the file readable by its owner alone, so a new file is given the usual mode
  // instead: with a umask of 022, 0666 becomes 0644. The umask can only be read by setting it,
  // hence the 0 that is put back at once.
  mode_t mode = 0666 & ~[] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  // A file that is being replaced passes its own permission bits on to the new one.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file.
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return fail(errno);
  // Does not go through fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    error = path.string() + ": cannot write: " + ErrnoText(e);
    return false;
  }
  // The step that makes the new bytes visible. Until it succeeds, an existing target keeps its old
  // content.
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmpl.c_str());
    error = path.string() + ": cannot write: " + ErrnoText(e);
    return false;
  }
  return true;
}

// "--name value" or "--name=value".
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::string& value) {
  // In the two-word form i is moved onto the value, and the caller's ++i then steps past it. The
  // next word is taken whatever it looks like, even with a leading dash.
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) throw Usage{name + " needs a value"};
    value = args[++i];
    return true;
  }
  // The "=" is part of the comparison, so "--data=x" gives "x" while "--database=x" does not match
  // "--data".
  if (a.compare(0, name.size() + 1, name + "=") == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

int Export(const std::vector<std::string>& args) {
  std::string data = ".", format = "vcard", version = "3.0", out;
  bool have_out = false;
  // One flag per index file, so the order and repetition of --index do not matter: "J,A" and
  // "A,J,J" choose the same two, and the output follows the order of the index files.
  std::array<bool, kIndexCount> chosen{};
  bool any_chosen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string v;
    if (TakeValue(args, i, "--data", v)) {
      data = v;
    } else if (TakeValue(args, i, "--format", v)) {
      if (v != "vcard" && v != "csv") throw Usage{"--format is vcard or csv, not \"" + v + "\""};
      format = v;
    } else if (TakeValue(args, i, "--vcard-version", v)) {
      if (v != "3.0" && v != "4.0") throw Usage{"--vcard-version is 3.0 or 4.0, not \"" + v + "\""};
      version = v;
    } else if (TakeValue(args, i, "--index", v)) {
      std::stringstream ss(v);
      std::string part;
      while (std::getline(ss, part, ',')) {
        auto n = IndexOfName(part);
        if (!n) throw Usage{"--index takes J, A, K, S, T, N, H, M or Y, not \"" + part + "\""};
        chosen[static_cast<std::size_t>(*n)] = true;
        any_chosen = true;
      }
    } else if (TakeValue(args, i, "-o", v) || TakeValue(args, i, "--output", v)) {
      out = v;
      have_out = true;
      if (out.empty()) throw Usage{"-o needs a file name"};
    } else {
      throw Usage{"export does not take \"" + args[i] + "\""};
    }
  }
  DataFiles d(data);
  // A nonzero result is already reported and becomes the exit status.
  if (int rc = CheckDataDirectory(d)) return rc;
  BookCards book;
  try {
    // All the tables are read before a byte is written, so an unreadable index file leaves no
    // partial export.
    book = d.book.Read();
  } catch (const FileError& e) {
    Error(Describe(d.files, e));
    return 1;
  }
  std::vector<ExportedCard> cards;
  for (int n = 0; n < kIndexCount; ++n) {
    if (any_chosen && !chosen[static_cast<std::size_t>(n)]) continue;
    for (int k = 0; k < kCardCount; ++k) {
      const Card& c = book[static_cast<std::size_t>(n)][static_cast<std::size_t>(k)];
      // A name of blanks alone, Shift-JIS double-byte blanks included, counts as no name, and the
      // card is passed over.
      if (sjis::TrimRight(c[kName]).empty()) continue;
      // Set by ContactOfCard when the card holds bytes that do not decode. The card is still
      // exported and the exit status is unaffected; the message counts cards from 1, so row 0 is
      // card 1.
      bool bad = false;
      cards.push_back({n, ContactOfCard(c, &bad)});
      if (bad)
        Error((d.root / std::string(IndexFileNames()[static_cast<std::size_t>(n)])).string() +
              ": card " + std::to_string(k + 1) + " (" + cards.back().contact.name +
              "): bytes that are no Shift-JIS character, written as U+FFFD");
    }
  }
  const std::string bytes =
      format == "csv"
          ? FormatCsv(cards)
          : FormatVcards(cards, version == "4.0" ? VcardVersion::k40 : VcardVersion::k30);
  if (have_out) {
    std::string error;
    if (!ReplaceHostFile(out, bytes, error)) {
      Error(error);
      return 1;
    }
  } else if (!WriteStdout(bytes)) {
    Error("standard output: cannot write: " + ErrnoText(errno));
    return 1;
  }
  return 0;
}

// Reads the input whole, since the format is judged from its content. Empty input succeeds with
// empty bytes. A file really named "-" can be given as "./-".
bool ReadHostFile(const std::string& name, std::string& bytes) {
  if (name == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    bytes = ss.str();
    return !std::cin.bad();
  }
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  bytes = ss.str();
  return !in.bad();
}

// Placement counts cards from 0, the user from 1.
std::string Where(const Placement& p) {
  return IndexDescription(p.index) + " card " + std::to_string(p.card + 1);
}

int Import(const std::vector<std::string>& args) {
  std::string data = ".", mode_name = "stop";
  bool dry_run = false;
  std::vector<std::string> inputs;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string v;
    // A lone "-" is standard input and so no option. After "--" even a word like "--dry-run" is
    // taken as a file name.
    if (options_end || args[i] == "-" || args[i].empty() || args[i][0] != '-') {
      inputs.push_back(args[i]);
    } else if (args[i] == "--") {
      options_end = true;
    } else if (TakeValue(args, i, "--data", v)) {
      data = v;
    } else if (TakeValue(args, i, "--on-problem", v)) {
      if (v != "stop" && v != "skip" && v != "cut")
        throw Usage{"--on-problem is stop, skip or cut, not \"" + v + "\""};
      mode_name = v;
    } else if (args[i] == "--dry-run") {
      dry_run = true;
    } else {
      throw Usage{"import does not take \"" + args[i] + "\""};
    }
  }
  if (inputs.empty()) throw Usage{"import needs at least one file"};
  // The option loop has let only stop, skip and cut through, so the last branch means stop.
  const OnProblem mode = mode_name == "skip"  ? OnProblem::kSkip
                         : mode_name == "cut" ? OnProblem::kCut
                                              : OnProblem::kStop;

  // The inputs are read and parsed before the directory is held, so waiting on standard input does
  // not keep the address book out, and a syntax error in the last file still stops the run with
  // nothing written.
  std::vector<Contact> contacts;
  for (const auto& name : inputs) {
    std::string bytes;
    if (!ReadHostFile(name, bytes)) {
      Error(name + ": cannot read: " + ErrnoText(errno));
      return 1;
    }
    try {
      // The content decides the format, not the file name's ending, so standard input works the
      // same way and one run may mix both kinds.
      auto got = LooksLikeCsv(bytes) ? ReadCsv(bytes, name) : ReadVcards(bytes, name);
      for (auto& c : got) contacts.push_back(std::move(c));
    } catch (const InputError& e) {
      Error(name + ":" + std::to_string(e.line) + ": " + e.what() + "; nothing written");
      return 1;
    }
  }

  DataFiles d(data);
  if (int rc = CheckDataDirectory(d)) return rc;
  BookCards book;
  try {
    book = d.book.Read();
  } catch (const FileError& e) {
    Error(Describe(d.files, e) + "; nothing written");
    return 1;
  }
  // Planning touches no file: the new tables are in plan.book, and plan.changed marks the ones
  // that differ. The loop at the end writes from these.
  const ImportPlan plan = PlanImport(book, contacts, mode);
  const bool writable = plan.Writable(mode);

  for (const auto& p : plan.placements) {
    const Contact& c = *p.contact;
    const std::string who = c.source + ":" + std::to_string(c.line) + ": " +
                            (c.name.empty() ? std::string("(no name)") : c.name);
    // Problems go to stderr, one line each, in a dry run as well; the dry run's placement lines go
    // to stdout.
    for (const auto& problem : p.problems) {
      std::string then;
      if (p.kind == Placement::Kind::kLeftOut) then = " (left out)";
      Error(who + ": " + problem + then);
    }
    if (dry_run) {
      std::string line = who + ": ";
      if (p.kind == Placement::Kind::kPlaced)
        line += "→ " + Where(p);
      else if (p.kind == Placement::Kind::kAlreadyThere)
        line += "already in " + Where(p) + ", skipped";
      else
        line += "left out";
      std::printf("%s\n", line.c_str());
    }
  }
  // Comes before the dry-run exit, so a dry run returns 1 wherever the real import would refuse.
  if (!writable) {
    Error("nothing written: " + std::to_string(plan.problems) +
          (plan.problems == 1 ? " problem" : " problems") +
          " (--on-problem skip leaves those contacts out, --on-problem cut cuts the texts)");
    return 1;
  }
  // Lists the index files that gain cards, in their own order, with the count for each.
  std::string summary;
  for (int n = 0; n < kIndexCount; ++n) {
    int count = 0;
    for (const auto& p : plan.placements)
      if (p.kind == Placement::Kind::kPlaced && p.index == n) ++count;
    if (count > 0)
      summary +=
          (summary.empty() ? "" : ", ") + std::to_string(count) + " into " + IndexDescription(n);
  }
  // With 3 placed, 2 of them in one index file and 1 in another, and 1 already there, this reads
  // "3 contacts (2 into ..., 1 into ...), 1 already there, 0 left out".
  const std::string counts =
      std::to_string(plan.placed) + (plan.placed == 1 ? " contact" : " contacts") +
      (summary.empty() ? "" : " (" + summary + ")") + ", " + std::to_string(plan.already_there) +
      " already there, " + std::to_string(plan.left_out) + " left out";
  if (dry_run) {
    std::printf("would import %s; nothing written (--dry-run)\n", counts.c_str());
    return 0;
  }
  // A missing index file is written empty beside the changed ones, as the
  // address book creates it when it is first chosen.
  const bool any_change =
      std::find(plan.changed.begin(), plan.changed.end(), true) != plan.changed.end();
  // Each index file is written on its own, so a failure can come after others are done; this list
  // lets the message name them.
  std::vector<int> written;
  // When no table changed the loop does not run at all, so an import of known contacts creates no
  // missing files either.
  for (int n = 0; n < kIndexCount && any_change; ++n) {
    if (!plan.changed[static_cast<std::size_t>(n)] && d.book.Present(n)) continue;
    try {
      d.book.Write(n, plan.book[static_cast<std::size_t>(n)]);
      written.push_back(n);
    } catch (const FileError& e) {
      std::string done;
      for (int w : written)
        done +=
            (done.empty() ? "" : ", ") + std::string(IndexFileNames()[static_cast<std::size_t>(w)]);
      Error(Describe(d.files, e) +
            (done.empty() ? "; nothing written" : "; already written: " + done));
      return 1;
    }
  }
  std::printf("imported %s\n", counts.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file size limit is a failure to report; a signal ends
  // the program, but never in the middle of replacing a file.
  session::BeginCommand();
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Must come first: the tests below read args[0].
    if (args.empty()) throw Usage{"a command is needed: export or import"};
    // "--help" counts anywhere on the line and keeps the command from running; "-h" and "help"
    // count only as the first word.
    if (std::find(args.begin(), args.end(), "--help") != args.end() || args[0] == "-h" ||
        args[0] == "help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (args[0] == "--version") {
      std::printf("veln-card %s\n", VELN_VERSION);
      return 0;
    }
    const std::string command = args[0];
    // Export and Import expect only what follows the command; Import would otherwise take the word
    // "import" for an input file.
    args.erase(args.begin());
    if (command == "export") return Export(args);
    if (command == "import") return Import(args);
    throw Usage{"unknown command \"" + command + "\" (export or import)"};
  } catch (const Usage& u) {
    Error(u.message);
    std::fputs("Try \"veln-card --help\".\n", stderr);
    return kUsage;
  }
}
