/*
 * Nobody looks up an unprivileged account, and RunAs runs a function under it in a forked child.
 */
#include "support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace veln::test {

std::optional<OtherUser> Nobody(std::string* why_not) {
  if (geteuid() != 0) {
    *why_not = "the tests do not run as root";
    return std::nullopt;
  }
  const passwd* pw = getpwnam("nobody");
  if (!pw || pw->pw_uid == 0) {
    *why_not = "no user \"nobody\"";
    return std::nullopt;
  }
  return OtherUser{pw->pw_uid, pw->pw_gid};
}

int RunAs(const OtherUser& user, const std::function<int()>& body) {
  // Otherwise output still buffered here would be printed by both processes.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // The user id goes last: without root the groups could no longer be changed.
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(254);
    int result = body();
    std::fflush(nullptr);
    _exit(result & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace veln::test
