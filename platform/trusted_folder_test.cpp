// Which folders a root program may be handed: a folder not made yet is trusted only where
// nobody else could make it first.
#include "platform/trusted_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

TEST(TrustedFolder, AFolderNotMadeYetIsTrustedOnlyWhereNoOtherUserCouldMakeItFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "root's folders can only be made by root";
  testing_support::TempDir temp;  // root's, 0700, below the sticky /tmp
  const std::string sticky = temp.path() + "/shared";   // as /tmp or /var/tmp
  const std::string closed = temp.path() + "/machine";  // root's alone
  ASSERT_TRUE(std::filesystem::create_directory(sticky));
  ASSERT_TRUE(std::filesystem::create_directory(closed));
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
  ASSERT_TRUE(std::filesystem::create_directory(sticky + "/roots"));
  ASSERT_EQ(::chmod((sticky + "/roots").c_str(), 0755), 0);
  struct Case {
    const char* what;
    std::string folder;
    bool trusted;
  } cases[] = {
      {"made below a sticky folder others may write", sticky + "/x/machine", false},
      {"made directly in a sticky folder others may write", sticky + "/machine", false},
      {"made below root's folder", closed + "/x/machine", true},
      {"root's folder that exists in a sticky folder", sticky + "/roots", true},
      {"made below root's folder in a sticky folder", sticky + "/roots/x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(IsRootOnlyFolder(c.folder, &why), c.trusted) << why;
    if (!c.trusted) {
      EXPECT_FALSE(why.empty());
    }
  }

  // What the check guards against: between the check (before the password prompt) and root's
  // use, another user makes the missing folder, and it is theirs.
  const std::string sandbox = sticky + "/x/machine";
  const bool trusted_before = IsRootOnlyFolder(sandbox);
  ASSERT_EQ(::mkdir((sticky + "/x").c_str(), 0777), 0);
  ASSERT_EQ(::chown((sticky + "/x").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(trusted_before) << "trusted, but another user made its folder before root used it";
  EXPECT_FALSE(IsRootOnlyFolder(sandbox));
}

}  // namespace
}  // namespace platform
