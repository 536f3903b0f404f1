/*
 * Tests where redirect pages land and who owns them. For the current user, a page uses the runtime
 * folder only when it is private; otherwise it goes to a private folder under TMPDIR. Files get
 * mode 0600 and folders 0700, the content matches RedirectPageText, and the removal helper deletes
 * both. As root, a page written for nobody goes under /tmp and belongs to nobody.
 */
#include "platform/redirect_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Polls every 20 ms; symlink_status makes a leftover link count as still present.
bool GoneWithin(const std::string& path, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::filesystem::exists(std::filesystem::symlink_status(path))) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(RedirectPage, ThePageIsTheUsersAloneAndGoesAfterAWhile) {
  TempDir temp;
  ScopedEnv env;
  env.Set("TMPDIR", temp.path());
  const std::string runtime = temp.path() + "/runtime";
  std::filesystem::create_directories(runtime);
  // The address holds &, ", < and > so that the escaping can be checked at the end.
  const std::string address = "https://h.test/p?a=1&client_t=x\"<y>";
  struct Case {
    const char* what;
    std::optional<std::string> runtime;
    mode_t mode;
    bool in_runtime;
  };
  // Only a folder of mode 0700 that exists is used; a mode of 0755, a missing folder and an unset
  // variable each lead to a private folder.
  const Case cases[] = {
      {"the runtime folder", runtime, 0700, true},
      {"a runtime folder others may enter", runtime, 0755, false},
      {"a runtime folder that is missing", temp.path() + "/missing", 0700, false},
      {"no runtime folder", std::nullopt, 0700, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::chmod(runtime.c_str(), c.mode);
    env.Set("XDG_RUNTIME_DIR", c.runtime);
    std::string why;
    const auto page = WriteRedirectPage(address, std::nullopt, std::nullopt, &why);
    ASSERT_TRUE(page.has_value()) << why;
    EXPECT_EQ(page->path.starts_with(runtime + "/"), c.in_runtime) << page->path;
    EXPECT_EQ(page->private_folder.empty(), c.in_runtime);
    struct stat st;
    ASSERT_EQ(::lstat(page->path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    if (!c.in_runtime) {
      ASSERT_EQ(::lstat(page->private_folder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    EXPECT_EQ(ReadFileText(page->path), RedirectPageText(address));
    // A delay of 0 seconds lets the helper remove the page at once.
    ASSERT_TRUE(RemoveRedirectPageLater(*page, std::nullopt, 0));
    EXPECT_TRUE(GoneWithin(page->path, std::chrono::seconds(10)));
    if (!c.in_runtime) {
      EXPECT_TRUE(GoneWithin(page->private_folder, std::chrono::seconds(10)));
    }
  }
  // & " < > come back as &amp; &quot; &lt; &gt; inside the refresh URL.
  EXPECT_NE(RedirectPageText(address).find("url=https://h.test/p?a=1&amp;client_t=x&quot;&lt;y&gt;\""),
            std::string::npos);
}

TEST(RedirectPage, AsRootThePageBelongsToTheUserWhoOpensIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "writing for another user needs root";
  TempDir temp;
  ::chmod(temp.path().c_str(), 0755);
  // 65534 is used for both the uid and the gid.
  const UserIdentity nobody{65534, 65534, "nobody"};
  // Root's runtime folder is not the user's: a private folder of the user's is made instead.
  const std::string roots = temp.path() + "/root-runtime";
  std::filesystem::create_directories(roots);
  ::chmod(roots.c_str(), 0700);
  std::string why;
  const auto page = WriteRedirectPage("https://h.test/", nobody, roots, &why);
  ASSERT_TRUE(page.has_value()) << why;
  // For another user TMPDIR is ignored and the private folder goes under /tmp.
  EXPECT_TRUE(page->path.starts_with("/tmp/quillar-page-")) << page->path;
  struct stat st;
  ASSERT_EQ(::lstat(page->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::lstat(page->private_folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  ASSERT_TRUE(RemoveRedirectPageLater(*page, nobody, 0));
  EXPECT_TRUE(GoneWithin(page->private_folder, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace platform
