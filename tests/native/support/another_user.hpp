#pragma once

// Files of another user, for the tests that meet them.
//
// Root gives a file to uid 65534 outright. A normal user may not give a file
// away, but where the system grants it subordinate ids (its lines in
// /etc/subuid and /etc/subgid, put to use by the setuid newuidmap and
// newgidmap), a child in a user namespace of its own, which maps the caller
// to the namespace's root and the first subordinate ids to its ids 1, may:
// the file then belongs, on the whole system, to a uid that is not the
// caller's, exactly as another user's file does. Where neither is had, the
// test that needs one skips and says why.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

namespace zuvi::test {

class AnotherUser {
 public:
  // Another user for the files below `root` (a test's temporary folder), or
  // the reason none can be had here, worded for a skip.
  static std::expected<AnotherUser, std::string> for_files_below(const std::filesystem::path& root);

  // Gives every entry below the root that the other user holds back to the
  // caller, so that the folder can be removed: a normal user cannot remove
  // another user's file from a sticky folder of another user.
  ~AnotherUser();
  AnotherUser(AnotherUser&& other) noexcept;
  AnotherUser(const AnotherUser&) = delete;
  AnotherUser& operator=(const AnotherUser&) = delete;
  AnotherUser& operator=(AnotherUser&&) = delete;

  // Gives the entry at `path` (a link itself, never what it leads to) to the
  // other user, owner and group.
  [[nodiscard]] ::testing::AssertionResult give(const std::filesystem::path& path) const;

 private:
  enum class Way { root, subordinate_ids };
  AnotherUser(Way way, uid_t uid, gid_t gid, std::filesystem::path root)
      : way_(way), uid_(uid), gid_(gid), root_(std::move(root)) {}

  Way way_;
  uid_t uid_;
  gid_t gid_;
  std::filesystem::path root_;  // empty once moved from
};

}  // namespace zuvi::test
