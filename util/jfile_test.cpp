/*
 * Checks that each open mode of JFile sets close-on-exec. It does this by finding the process's
 * own descriptor for the file under /proc/self/fd and reading its flags.
 */
#include "util/jfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage.h"
#include "tests/support/sandbox.h"

namespace util {
namespace {

using testing_support::TempDir;

// The descriptor flags of our open descriptor of path, or -1 when none is open.
int DescriptorFlags(const std::string& path) {
  // Each entry under /proc/self/fd is a link to what the descriptor has open, so the entry
  // matching path names its descriptor number.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == path) {
      return ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    }
  }
  return -1;
}

TEST(JFile, EveryOpenModeIsClosedOnExec) {
  TempDir dir;
  const std::string path = dir.path() + "/sub/data.bin";
  const std::wstring wide = platform::NarrowToWide(path, platform::CodePage::kAnsi);
  // kWrite comes first in the list: it creates sub/data.bin, which the later kRead open needs.
  for (std::uint32_t flags :
       std::initializer_list<std::uint32_t>{JFile::kWrite, JFile::kRead, JFile::kRead | JFile::kWrite}) {
    JFile file;
    ASSERT_TRUE(file.Open(wide, flags)) << flags;
    const int fd_flags = DescriptorFlags(path);
    ASSERT_GE(fd_flags, 0) << flags;
    EXPECT_NE(fd_flags & FD_CLOEXEC, 0) << "mode " << flags << " would reach a started program";
  }
}

}  // namespace
}  // namespace util
