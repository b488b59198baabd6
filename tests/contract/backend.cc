/*
 * Does the work the drivers share whatever their console: lays out a run's scratch directories,
 * reads its key log and builds the command prefix for its user and limits. The constructor makes
 * the directories before a driver can start anything in them. KeyValues turns a launch's keys into
 * what is typed, and KeyCount gives the number of log lines to expect for them. RunEach spreads
 * independent runs over threads.
 */
#include "contract/backend.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/key_values.h"

namespace veln::contract {

bool IsNamedKey(const std::string& key) {
  return std::any_of(std::begin(kNamedKeys), std::end(kNamedKeys),
                     [&](const char* name) { return key == name; });
}

// Must equal the size of what KeyValues returns for the same keys: {"ab", "Enter"} gives 2 + 1 =
// 3.
std::size_t KeyCount(const std::vector<std::string>& keys) {
  std::size_t n = 0;
  for (const std::string& k : keys) n += IsNamedKey(k) ? 1 : k.size();
  return n;
}

std::vector<std::string> KeyValues(const std::vector<std::string>& keys) {
  std::vector<std::string> out;
  for (const std::string& k : keys) {
    if (k == "Enter") {
      out.push_back(keys::kReturn);
    } else if (k == "Escape") {
      out.push_back(keys::kEsc);
    } else if (k == "F7") {
      out.push_back(keys::kF7);
    } else if (k == "Up") {
      out.push_back(keys::kUp);
    } else if (k == "Down") {
      out.push_back(keys::kDown);
    } else {
      // Splits by byte, so the text must be ASCII. A name added to kNamedKeys without a branch
      // above would land here too: "F8" would make two values where KeyCount says one.
      for (char c : k) out.emplace_back(1, c);
    }
  }
  return out;
}

Backend::Backend()
    : program_dir_(scratch_.path() / "program"),
      data_dir_(scratch_.path() / "data"),
      run_dir_(scratch_.path() / "run"),
      key_log_(scratch_.path() / "keys.log") {
  fs::create_directories(program_dir_);
  fs::create_directories(data_dir_);
  fs::create_directories(run_dir_);
  test::Spit(program_dir_ / "VELN_T.INI", "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
}

void Backend::Signal(int sig) {
  // A pid of 0 or below must not reach kill, where 0 means the caller's whole process group and -1
  // nearly every process.
  if (pid_t pid = Pid(); pid > 0) kill(pid, sig);
}

std::string Backend::Diagnostics() {
  std::string out = "key log:\n" + KeyLog() + "standard error:\n" + ErrorOutput();
  return out;
}

void Backend::OpenToEveryone() const { contract::OpenToEveryone(scratch_.path()); }

std::size_t Backend::KeysHanded() const {
  std::string log = KeyLog();
  // Counting newlines leaves out a line still being written.
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
}

bool Backend::WaitKeysHanded(std::size_t count, milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looked at before the deadline, so a zero time-out still gets one check.
    if (KeysHanded() >= count) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

void Backend::WriteData(const std::string& name, const std::string& bytes) const {
  test::Spit(data_dir_ / name, bytes);
}

std::string Backend::ReadData(const std::string& name) const { return test::Slurp(data_dir_ / name); }

std::vector<std::string> CommandPrefix(const Launch& launch) {
  std::vector<std::string> out;
  // setpriv leads, so that prlimit and the program run as the user; each "--" keeps what follows
  // from being read as the tool's own options.
  if (launch.user)
    out = {"setpriv", "--reuid=" + std::to_string(launch.user->uid),
           "--regid=" + std::to_string(launch.user->gid), "--clear-groups", "--"};
  std::vector<std::string> limits;
  if (launch.file_size_limit)
    limits.push_back("--fsize=" + std::to_string(*launch.file_size_limit));
  if (launch.unlimited_core) limits.push_back("--core=unlimited");
  if (!limits.empty()) {
    out.push_back("prlimit");
    out.insert(out.end(), limits.begin(), limits.end());
    out.push_back("--");
  }
  return out;
}

std::string WhyNoPrefix(const Launch& launch) {
  std::vector<std::string> prefix = CommandPrefix(launch);
  for (const char* tool : {"setpriv", "prlimit"})
    if (std::find(prefix.begin(), prefix.end(), tool) != prefix.end() &&
        std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      return std::string("no ") + tool;
  return "";
}

void OpenToEveryone(const fs::path& dir) {
  fs::permissions(dir, fs::perms::all, fs::perm_options::add);
  // The walk does not yield dir itself, hence the call before it; files made later keep their own
  // modes.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    fs::permissions(e.path(),
                    e.is_directory() ? fs::perms::all
                                     : fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::group_write |
                                           fs::perms::others_read | fs::perms::others_write,
                    fs::perm_options::add);
}

void RunEach(std::size_t n, std::size_t width, const std::function<void(std::size_t)>& job) {
  if (width <= 1) {
    for (std::size_t i = 0; i < n; ++i) job(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::min(n, std::max<std::size_t>(width, 1)); ++t)
    threads.emplace_back([&] {
      // The atomic increment hands each index to one thread; a value of n or more ends the loop.
      for (std::size_t i; (i = next++) < n;) job(i);
    });
  // The threads hold next and job by reference, so all must end before the return.
  for (auto& t : threads) t.join();
}

}  // namespace veln::contract
