// Running a piece of a test as another, unprivileged user.
//
// Some faults only show when the program may not do what root may: write
// into a directory it does not own, read a file that is not its own. The
// test forks, the child gives up root for the user "nobody" and runs the
// body; its return value comes back as the child's exit status. Where the
// test cannot switch user (not root, no such user) it is skipped with a
// message.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace veln::test {

struct OtherUser {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The user "nobody", or nullopt with the reason in `why_not`.
std::optional<OtherUser> Nobody(std::string* why_not);

// Runs `body` in a child process as `user`; its value (0-255) is the
// result, or -1 when the child did not end normally.
int RunAs(const OtherUser& user, const std::function<int()>& body);

}  // namespace veln::test

#define VELN_REQUIRE_OTHER_USER(user)              \
  std::string why_no_user_;                        \
  auto user = ::veln::test::Nobody(&why_no_user_); \
  if (!user) GTEST_SKIP() << "cannot run as another user: " << why_no_user_
