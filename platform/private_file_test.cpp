/*
 * Checks that WritePrivateFile replaces a longer, world-readable file with exactly the new bytes
 * and mode 0600, and that it fails when the target's folder does not exist.
 */
#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/codepage.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

TEST(PrivateFile, IsReadableByItsOwnerOnlyAndReplacesWholly) {
  TempDir dir;
  const std::string path = dir.path() + "/cache";
  WriteFileText(path, "an older and much longer content");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(WritePrivateFile(NarrowToWide(path, CodePage::kAnsi), "secret"));
  EXPECT_EQ(ReadFileText(path), "secret");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(WritePrivateFile(NarrowToWide(dir.path() + "/missing/cache", CodePage::kAnsi), "x"));
}

}  // namespace
}  // namespace platform
