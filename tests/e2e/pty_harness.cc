/*
 * Drives a terminal program from a test through one of two backends, chosen per object, and each
 * public call branches on that choice. Under tmux, Start writes a shell script into the scratch
 * directory, and later calls run tmux commands or read the files the script leaves behind. With
 * the harness's own pty, Pump is the one place that reads the master side: it appends to output_
 * and feeds the emulator that Screen, Keys and Paste consult. Waits are built on WaitUntil, which
 * pumps between checks. Start must come first, and WaitForExit must have recorded the exit before
 * another Start.
 */
#include "e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_program.h"

extern char** environ;

namespace veln::e2e {

namespace fs = std::filesystem;
using test::Slurp;
using test::Spit;

namespace {

// Runs a command without a shell and returns its exit status and output.
// The output goes through a file: a tmux server started by the command
// keeps its standard output open for as long as it runs.
std::pair<int, std::string> Run(const std::vector<std::string>& argv, const fs::path& out_file) {
  // Descriptors 0 and 1 are replaced; standard error stays the caller's, so a command's complaints
  // show up in the test log.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The pointers lead into argv's strings, which outlive the spawn. The cast only satisfies the
  // char* signature.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, and pid means something only when that is 0,
  // hence the guard on waitpid. A failed spawn and a death by signal both come back as -1.
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  return {rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out_file)};
}

// Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
// closes the string, adds an escaped quote and opens a new one. it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Finds a word bounded by white space or the ends of the text. stty prints a switched-off flag
// with a dash, so a plain search for echo would also match -echo, and echoe as well. The word must
// not be empty, since the search moves on by its length.
bool HasWord(const std::string& text, const std::string& word) {
  std::size_t pos = 0;
  while ((pos = text.find(word, pos)) != std::string::npos) {
    bool start = pos == 0 || std::isspace(static_cast<unsigned char>(text[pos - 1]));
    std::size_t end = pos + word.size();
    bool stop = end == text.size() || std::isspace(static_cast<unsigned char>(text[end]));
    if (start && stop) return true;
    pos = end;
  }
  return false;
}

// A final newline does not produce an extra empty line, but empty lines in between are kept:
// "a\n\nb\n" gives "a", "" and "b". An empty string gives no lines.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string::npos) {
      if (start < s.size()) out.push_back(s.substr(start));
      break;
    }
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// Looks through the numeric entries of /proc for a process whose parent is the given one and
// returns the first it meets, or 0 when there is none.
pid_t ChildOf(pid_t parent) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::string stat = Slurp(e.path() / "stat");
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last ')'. For "42 (a) b) S 7" the rest is "S 7": state S, parent
    // 7.
    std::size_t close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream in(stat.substr(close_paren + 2));
    char state;
    pid_t ppid;
    in >> state >> ppid;
    if (ppid == parent) return static_cast<pid_t>(std::stoi(name));
  }
  return 0;
}

}  // namespace

// Tries the table first, then control letters, then function keys with Shift or Ctrl. Whatever
// matches none of these is returned unchanged, which is how literal text passes through, and also
// a name such as C-F13.
std::string KeyBytes(const std::string& name) {
  static const std::map<std::string, std::string> plain = {
      {"F1", "\x1BOP"},      {"F2", "\x1BOQ"},        {"F3", "\x1BOR"},     {"F4", "\x1BOS"},
      {"F5", "\x1B[15~"},    {"F6", "\x1B[17~"},      {"F7", "\x1B[18~"},   {"F8", "\x1B[19~"},
      {"F9", "\x1B[20~"},    {"F10", "\x1B[21~"},     {"F11", "\x1B[23~"},  {"F12", "\x1B[24~"},
      {"Up", "\x1B[A"},      {"Down", "\x1B[B"},      {"Right", "\x1B[C"},  {"Left", "\x1B[D"},
      {"Home", "\x1B[H"},    {"End", "\x1B[F"},       {"IC", "\x1B[2~"},    {"DC", "\x1B[3~"},
      {"PageUp", "\x1B[5~"}, {"PageDown", "\x1B[6~"}, {"PPage", "\x1B[5~"}, {"NPage", "\x1B[6~"},
      {"Enter", "\r"},       {"Escape", "\x1B"},      {"BSpace", "\x7F"},   {"Tab", "\t"},
      {"Space", " "},
  };
  if (auto it = plain.find(name); it != plain.end()) return it->second;
  // The exact length of 3 keeps C-F1 out of this branch. Either case gives the same control byte:
  // C-c and C-C are both 'c' - 'a' + 1 = 3.
  if (name.size() == 3 && name[0] == 'C' && name[1] == '-' &&
      std::isalpha(static_cast<unsigned char>(name[2])))
    return std::string(
        1, static_cast<char>(std::tolower(static_cast<unsigned char>(name[2])) - 'a' + 1));
  if (name.size() > 2 && (name[0] == 'S' || name[0] == 'C') && name[1] == '-' && name[2] == 'F') {
    int n = std::atoi(name.c_str() + 3);
    // xterm's modifier parameter is 2 for Shift and 5 for Ctrl.
    std::string mod = name[0] == 'S' ? "2" : "5";
    static const char* finals = "PQRS";
    // F1 to F4 keep their final letter and take the modifier as second parameter: S-F1 is ESC
    // [1;2P.
    if (n >= 1 && n <= 4) return "\x1B[1;" + mod + finals[n - 1];
    // The five leading zeros let the key number serve as the index. The codes skip 16 and 22, so
    // they cannot be computed from the number. C-F5 gives ESC [15;5~.
    static const int codes[] = {0, 0, 0, 0, 0, 15, 17, 18, 19, 20, 21, 23, 24};
    if (n >= 5 && n <= 12) return "\x1B[" + std::to_string(codes[n]) + ";" + mod + "~";
  }
  return name;
}

VelnTerminal::VelnTerminal(Options options) : options_(std::move(options)) {
  // mkdtemp overwrites the X's in place, so the string must be writable and holds the real
  // directory name afterwards.
  std::string tmpl = (fs::temp_directory_path() / "veln-e2e-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
  scratch_ = tmpl;
  program_dir_ = scratch_ / "program";
  data_dir_ = scratch_ / "data";
  fs::create_directories(program_dir_);
  fs::create_directories(data_dir_);
  // Has to follow the creation of the program directory, where the file goes.
  if (options_.write_config) WriteConfig(std::string("[Veln_T]\r\nDATA=D:\\\r\n\r\n"));
  if (options_.binary.empty()) {
#ifdef VELN_BINARY
    options_.binary = VELN_BINARY;
#endif
  }
}

VelnTerminal::~VelnTerminal() {
  if (options_.backend == Options::Backend::kTmux) {
    // The failure check is off because the server may already be gone, and an exception leaving a
    // destructor would end the whole test process.
    if (started_) Tmux({"kill-server"}, false);
  } else {
    // A recorded exit code means waitpid has already collected the child. Its pid may belong to
    // another process by then, so it must not be signalled.
    if (child_ > 0 && !exit_code_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(scratch_, ec);
}

void VelnTerminal::WriteData(const std::string& name, const std::string& bytes) const {
  Spit(data_dir_ / name, bytes);
}
std::string VelnTerminal::ReadData(const std::string& name) const {
  return Slurp(data_dir_ / name);
}
bool VelnTerminal::DataExists(const std::string& name) const {
  return fs::exists(data_dir_ / name);
}
void VelnTerminal::WriteConfig(const std::string& bytes) const {
  Spit(program_dir_ / "VELN_T.INI", bytes);
}

void VelnTerminal::SetEnv(const std::string& name, const std::string& value) {
  // Replaces an existing entry so that a name set here twice stays in the list once. Start reads
  // the list through Environment, so a running program is not affected.
  for (auto& [k, v] : options_.env)
    if (k == name) {
      v = value;
      return;
    }
  options_.env.emplace_back(name, value);
}

std::vector<std::string> VelnTerminal::Environment() const {
  std::vector<std::string> env = {
      "VELN_PROGRAM_DIR=" + program_dir_.string(),
      "VELN_DRIVE_D=" + data_dir_.string(),
      "VELN_DRIVE_P=" + program_dir_.string(),
      "LANG=C.UTF-8",
  };
  // The options' variables win over these defaults.
  for (const auto& [k, v] : options_.env) {
    // Comparing with the "=" included keeps LANG from matching a longer name such as LANGUAGE.
    auto same = std::find_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.starts_with(k + "="); });
    if (same != env.end())
      *same = k + "=" + v;
    else
      env.push_back(k + "=" + v);
  }
  return env;
}

std::string VelnTerminal::Tmux(const std::vector<std::string>& args, bool check) {
  // The socket name contains runs_, so a command reaches the server of the current run only while
  // runs_ is unchanged. Start therefore ends the old run before it counts up.
  std::vector<std::string> argv = {
      "tmux", "-u",
      "-S",   (scratch_ / ("tmux" + std::to_string(runs_) + ".sock")).string(),
      "-f",   (scratch_ / "tmux.conf").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto [code, out] = Run(argv, scratch_ / "tmux.out");
  // Callers pass check = false where failure is acceptable, such as killing a server that has
  // already ended; they then get whatever output there was.
  if (check && code != 0) throw std::runtime_error("tmux failed: " + args[0]);
  return out;
}

std::string VelnTerminal::WhyNot() {
  // Needs only the scratch directory, so it can be asked before Start. The checks run from tmux to
  // the prefix command to the program itself, and the first obstacle found is the one reported.
  const fs::path out = scratch_ / "why-not.out";
  if (options_.backend == Options::Backend::kTmux &&
      Run({"sh", "-c", "command -v tmux"}, out).first != 0)
    return "no tmux";
  if (!options_.prefix.empty() &&
      Run({"sh", "-c", "command -v " + ShellQuote(options_.prefix[0])}, out).first != 0)
    return "no " + options_.prefix[0];
  // Without a console (standard input not a terminal) the program says
  // at once what it is.
  std::string probe = "cd " + ShellQuote(scratch_.string()) + " && exec " +
                      ShellQuote(options_.binary) + " </dev/null 2>&1";
  // Only the message counts, not the exit status. Standard error is merged into the output so that
  // the message is found on either stream.
  if (Run({"sh", "-c", probe}, out).second.find("no terminal console") != std::string::npos)
    return "this build has no terminal console";
  return "";
}

void VelnTerminal::EndRun() {
  if (options_.backend == Options::Backend::kTmux) {
    Tmux({"kill-server"}, false);
    // WaitForExit takes a non-empty stty file as the sign that the run is over. One left from the
    // last run would make the next look finished at once.
    fs::remove(scratch_ / "exit");
    fs::remove(scratch_ / "stty");
  } else {
    if (master_ >= 0) close(master_);
    master_ = -1;
    child_ = 0;
    // Marks taken with OutputSize in the ended run do not carry over, as counting starts again
    // from 0.
    output_.clear();
    pending_answers_.clear();
  }
  exit_code_.reset();
}

void VelnTerminal::Start(std::vector<std::string> args) {
  // A run counts as ended once WaitForExit has stored its exit code. A program that has quit
  // without that call still counts as running here.
  if (started_ && !exit_code_) throw std::logic_error("started while the program runs");
  // Must precede the increment of runs_, because under tmux EndRun addresses the old server by its
  // socket name.
  if (started_) EndRun();
  started_ = true;
  ++runs_;
  if (options_.backend == Options::Backend::kTmux) {
    // remain-on-exit keeps the pane after the script ends, so the last screen can still be
    // captured. With escape-time 0 tmux passes a lone Escape on without waiting to see whether a
    // sequence follows.
    std::string conf =
        "set -g status off\n"
        "set -g remain-on-exit on\n"
        "set -g escape-time 0\n"
        "set -g default-terminal tmux-256color\n";
    Spit(scratch_ / "tmux.conf", conf);
    std::string script = "cd " + ShellQuote(scratch_.string()) + "\n";
    script += "unset VELN_AMBIGUOUS_WIDTH LC_ALL\n";
    for (const auto& e : Environment()) {
      // Splits at the first '=', as a value may contain more of them, and quotes just the value.
      std::size_t eq = e.find('=');
      script += "export " + e.substr(0, eq) + "=" + ShellQuote(e.substr(eq + 1)) + "\n";
    }
    for (const auto& a : options_.prefix) script += ShellQuote(a) + " ";
    script += ShellQuote(options_.binary);
    for (const auto& a : args) script += " " + ShellQuote(a);
    // Must directly follow the program's line, since $? holds the status of the last command.
    script += "\necho $? > " + ShellQuote((scratch_ / "exit").string()) + "\n";
    // The terminal's description is the shell's too: its flags as the
    // program left them (fdinfo's flags, in octal). Standard input, as the
    // shell redirects standard output in itself.
    script += "grep flags /proc/$$/fdinfo/0 > " + ShellQuote((scratch_ / "flags").string()) + "\n";
    // Comes last on purpose: once this file has content, the exit status and the flags have been
    // written too. stty examines its standard input, which is still the terminal although its
    // output goes to a file.
    script += "stty -a > " + ShellQuote((scratch_ / "stty").string()) + " 2>&1\n";
    Spit(scratch_ / "run.sh", script);
    Tmux({"new-session", "-d", "-s", "main", "-x", std::to_string(options_.columns), "-y",
          std::to_string(options_.rows), "sh " + ShellQuote((scratch_ / "run.sh").string())});
    return;
  }
  vt_ = std::make_unique<VtScreen>(options_.rows, options_.columns, options_.ambiguous_width,
                                   options_.rep);
  // The callback owns its copy of the typed-ahead keys and is mutable so that it can empty that
  // copy after the first answer.
  vt_->reply = [this, typed = options_.typed_with_answer](const std::string& answer) mutable {
    if (!options_.answer_probe || master_ < 0) return;
    // Keys typed ahead go out with the first answer, once.
    std::string bytes = answer + typed;
    typed.clear();
    if (options_.answer_delay.count() > 0) {
      // Pump sends these when they fall due. The delay is the same for each answer, so the queue
      // is in order of time and looking at its front is enough.
      pending_answers_.emplace_back(std::chrono::steady_clock::now() + options_.answer_delay,
                                    bytes);
      return;
    }
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  };
  // Handed to forkpty so that the size is already right when the program first asks for it.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options_.rows);
  ws.ws_col = static_cast<unsigned short>(options_.columns);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    // Settings of the surrounding session are dropped so that they do not steer the program. An
    // inherited LC_ variable, for one, would take precedence over LANG.
    if (s.rfind("VELN_", 0) == 0 || s.rfind("LC_", 0) == 0 || s.rfind("TERM=", 0) == 0 ||
        s.rfind("TMUX", 0) == 0)
      continue;
    env.push_back(s);
  }
  env.push_back("TERM=" + options_.term);
  for (const auto& e : Environment()) env.push_back(e);
  // Built only after env is complete: another push_back could move the strings and leave these
  // pointers dangling. The same holds for argp and argv.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv = options_.prefix;
  argv.push_back(options_.binary);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  // Prepared before the fork, so the child has nothing left to do but change directory and exec.
  std::string dir = scratch_.string();
  pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) {
    // _exit skips the exit handlers and buffered output copied from the test process. The codes
    // follow the shell's custom, 127 for a command that could not be run, and reach the test
    // through WaitForExit.
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  child_ = pid;
  // Pump reads until nothing is left and SendBytes retries on EAGAIN; with a blocking descriptor
  // both could hang.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void VelnTerminal::Pump(int timeout_ms) {
  // Sleeping for the time-out keeps the wait loops from spinning when there is nothing to read:
  // under tmux, after CloseTerminal, or while reading is stopped. Delayed answers also stay queued
  // meanwhile.
  if (master_ < 0 || !reading_) {
    std::this_thread::sleep_for(milliseconds(timeout_ms));
    return;
  }
  while (!pending_answers_.empty() &&
         pending_answers_.front().first <= std::chrono::steady_clock::now()) {
    const std::string& bytes = pending_answers_.front().second;
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
    pending_answers_.erase(pending_answers_.begin());
  }
  pollfd p{master_, POLLIN, 0};
  // The time-out bounds the wait for the first output only; 0 takes what is there and returns.
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[65536];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    // A negative result is the usual way out: EAGAIN when the pty is drained, or EIO on Linux once
    // the program's side is closed.
    if (n <= 0) break;
    std::string_view bytes(buf, static_cast<std::size_t>(n));
    output_.append(bytes);
    vt_->Feed(bytes);
  }
}

void VelnTerminal::Settle(milliseconds quiet, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t last = output_.size();
  // The quiet period is counted from the call or from the last growth of output_, whichever is
  // later. With quiet at 100 ms and output arriving after 60 ms, it returns after about 160 ms.
  // Running into the time-out is not reported.
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    Pump(10);
    if (output_.size() != last) {
      last = output_.size();
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= quiet) {
      return;
    }
  }
}

void VelnTerminal::Keys(std::initializer_list<std::string> names) {
  if (options_.backend == Options::Backend::kTmux) {
    std::vector<std::string> args = {"send-keys", "-t", "main"};
    args.insert(args.end(), names.begin(), names.end());
    Tmux(args);
    return;
  }
  for (const auto& n : names) {
    // Cursor keys depend on the mode the emulator has seen so far: Up is ESC [ A normally and ESC
    // O A in application mode.
    std::string bytes = KeyBytes(n);
    // In application mode a terminal sends the cursor keys as SS3 sequences.
    if (vt_->ApplicationCursorKeys() && bytes.size() == 3 && bytes[1] == '[' &&
        std::string("ABCDHF").find(bytes[2]) != std::string::npos)
      bytes[1] = 'O';
    SendBytes(bytes);
  }
}

void VelnTerminal::Type(const std::string& utf8) {
  if (options_.backend == Options::Backend::kTmux) {
    // -l turns off key names, so the text Enter arrives as five letters.
    Tmux({"send-keys", "-t", "main", "-l", utf8});
    return;
  }
  SendBytes(utf8);
}

void VelnTerminal::Paste(const std::string& utf8) {
  if (options_.backend == Options::Backend::kTmux) {
    // The "--" lets the text begin with a dash without being taken for an option.
    Tmux({"set-buffer", "-b", "veln-paste", "--", utf8});
    Tmux({"paste-buffer", "-p", "-d", "-b", "veln-paste", "-t", "main"});
    return;
  }
  // The program may have just switched bracketed paste on; its output has to reach the emulator
  // before the mode is asked for.
  Pump(0);
  SendBytes(vt_->BracketedPaste() ? "\x1B[200~" + utf8 + "\x1B[201~" : utf8);
}

void VelnTerminal::SendBytes(const std::string& bytes) {
  if (options_.backend == Options::Backend::kTmux) {
    std::vector<std::string> args = {"send-keys", "-t", "main", "-H"};
    // Two hex digits and the terminating null.
    char hex[3];
    for (unsigned char b : bytes) {
      std::snprintf(hex, sizeof hex, "%02x", b);
      args.push_back(hex);
    }
    Tmux(args);
    return;
  }
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // The pty's input is full. Reading the program's output here matters, because a program
        // blocked on writing would never get round to reading its keys.
        Pump(5);
        continue;
      }
      return;
    }
    off += static_cast<std::size_t>(n);
  }
}

std::vector<std::string> VelnTerminal::Screen() {
  std::vector<std::string> rows;
  if (options_.backend == Options::Backend::kTmux) {
    rows = SplitLines(Tmux({"capture-pane", "-p", "-N", "-t", "main"}, false));
  } else {
    Pump(0);
    for (int r = 1; r <= vt_->rows(); ++r) rows.push_back(vt_->Row(r));
  }
  // Ensures that rows 1 to options_.rows exist even when the capture failed or came back short;
  // missing ones are empty strings.
  rows.resize(static_cast<std::size_t>(options_.rows));
  return rows;
}

// Rows count from 1, and the number must lie within the current size. Each call takes a fresh
// picture of the screen, so two calls may see different states.
std::string VelnTerminal::Row(int row) { return Screen()[static_cast<std::size_t>(row - 1)]; }

std::string VelnTerminal::ScreenText() {
  std::string out;
  for (const auto& r : Screen()) out += r + "\n";
  return out;
}

bool VelnTerminal::WaitUntil(const std::function<bool()>& condition, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Pumping before the check lets the condition see the newest output. The deadline is tested
    // after it, so the condition is evaluated at least once even with a time-out of 0.
    if (options_.backend == Options::Backend::kPty) Pump(0);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(10);
  }
}

bool VelnTerminal::WaitForText(const std::string& utf8, milliseconds timeout) {
  // Rows are joined by newlines, so text that wraps from one row to the next is not found.
  return WaitUntil([&] { return ScreenText().find(utf8) != std::string::npos; }, timeout);
}

bool VelnTerminal::WaitForRow(int row, const std::string& utf8, milliseconds timeout) {
  return WaitUntil([&] { return Row(row).find(utf8) != std::string::npos; }, timeout);
}

void VelnTerminal::Resize(int columns, int rows) {
  // Kept in the options because Screen sizes its result by them and a later Start opens its
  // terminal at this size.
  options_.columns = columns;
  options_.rows = rows;
  if (options_.backend == Options::Backend::kTmux) {
    Tmux(
        {"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    return;
  }
  // The emulator changes first, so that what the program draws on SIGWINCH lands on a screen of
  // the new size. It takes rows before columns, the reverse of this method.
  vt_->Resize(rows, columns);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

pid_t VelnTerminal::ProgramPid() {
  if (exit_code_) return 0;
  // With a prefix this is the pid of the prefix command, which is also the program's if that
  // command replaces itself by exec.
  if (options_.backend == Options::Backend::kPty) return child_;
  // tmux reports the pane's own process, the shell, so the program is looked up as its child.
  std::string out = Tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"}, false);
  pid_t shell = static_cast<pid_t>(std::atoi(out.c_str()));
  return shell > 0 ? ChildOf(shell) : 0;
}

void VelnTerminal::Signal(int sig) {
  pid_t pid = 0;
  // Under tmux the shell may not have launched the program yet, so its pid is awaited for up to
  // two seconds. If none appears, no signal is sent.
  WaitUntil([&] { return (pid = ProgramPid()) > 0; }, milliseconds(2000));
  if (pid > 0) kill(pid, sig);
}

void VelnTerminal::CloseTerminal() {
  if (options_.backend != Options::Backend::kPty)
    throw std::logic_error("CloseTerminal needs the harness's own pty");
  // Saves the output written so far, which could not be read after the close.
  Pump(0);
  if (master_ >= 0) close(master_);
  // Makes Pump sleep instead of read, and keeps EndRun and the destructor from closing the
  // descriptor a second time.
  master_ = -1;
}

bool VelnTerminal::WaitForExit(milliseconds timeout) {
  // The child can be collected only once, so later calls rely on the stored code.
  if (exit_code_) return true;
  if (options_.backend == Options::Backend::kTmux) {
    fs::path exit_file = scratch_ / "exit";
    fs::path stty_file = scratch_ / "stty";
    bool done =
        WaitUntil([&] { return fs::exists(stty_file) && !Slurp(stty_file).empty(); }, timeout);
    if (!done) return false;
    exit_code_ = std::atoi(Slurp(exit_file).c_str());
    return true;
  }
  bool done = WaitUntil(
      [&] {
        int status = 0;
        // With WNOHANG the result is 0 while the child runs. WaitUntil pumps between these checks,
        // so a program with much left to write is not stuck on a full pty.
        if (waitpid(child_, &status, WNOHANG) != child_) return false;
        // Death by signal is reported as a shell would: SIGTERM, 15, gives 143.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      timeout);
  // Collects what the program wrote between the last read and its end.
  if (done) Pump(0);
  return done;
}

bool VelnTerminal::TerminalRestored() {
  if (options_.backend == Options::Backend::kTmux) {
    std::string stty = Slurp(scratch_ / "stty");
    std::string flags = Slurp(scratch_ / "flags");
    // Skips the label in front of the octal number. Without any digit the answer is not restored,
    // rather than a guess.
    std::size_t digits = flags.find_first_of("01234567");
    bool blocking = digits != std::string::npos &&
                    (std::strtoul(flags.c_str() + digits, nullptr, 8) & O_NONBLOCK) == 0;
    return blocking && HasWord(stty, "icanon") && HasWord(stty, "echo") && HasWord(stty, "icrnl") &&
           HasWord(stty, "isig");
  }
  // The master side reports the settings shared with the program's side, so they can be read after
  // it has ended. After CloseTerminal there is no descriptor and the result is false. Here the
  // alternate screen must also be left and the cursor visible.
  termios t{};
  if (tcgetattr(master_, &t) != 0) return false;
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG) && (t.c_iflag & ICRNL) &&
         !vt_->AlternateScreen() && vt_->CursorVisible();
}

}  // namespace veln::e2e
