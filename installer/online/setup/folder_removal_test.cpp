// The guarded folder removal and the read-only mark clearing: which folders are refused, that
// no link is followed out of a folder, and that clearing touches only the owner write bit.
#include "installer/online/setup/folder_removal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "core/log.h"
#include "tests/support/sandbox.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

class FolderRemovalTest : public ::testing::Test {
 protected:
  std::wstring W(const std::string& text) { return core::WidenAnsi(text); }
  fs::perms Mode(const std::string& path) { return fs::symlink_status(path).permissions(); }
  void SetMode(const std::string& path, fs::perms mode) { fs::permissions(path, mode, fs::perm_options::replace); }

  testing_support::Sandbox sandbox_;
};

TEST_F(FolderRemovalTest, FoldersWhoseLossWouldBeADisasterAreRefusedAndKept) {
  const std::string home = sandbox_.home();
  WriteFileText(home + "/keep.txt", "the user's file");
  WriteFileText(sandbox_.documents() + "/keep.txt", "a document");
  WriteFileText(sandbox_.root() + "/outside/keep.txt", "elsewhere");
  fs::create_directories(sandbox_.machine() + "/opt");
  fs::create_directory_symlink(sandbox_.root() + "/outside", sandbox_.machine() + "/opt/Quillar");
  struct Case {
    const char* name;
    std::string folder;
  } cases[] = {
      {"empty", ""},
      {"root", "/"},
      {"root with a dot", "/."},
      {"a brand folder without its parent", "Corvanta"},
      {"a product folder without its parent", "Corvanta/Quillar"},
      {"directly below the root", "/Quillar"},
      {"the home folder", home},
      {"the home folder with a trailing separator", home + "/"},
      {"the home folder reached through ..", home + "/Documents/.."},
      {"an ancestor of the home folder", sandbox_.root()},
      {"Documents", sandbox_.documents()},
      {"Program Files", sandbox_.machine() + "/opt"},
      {"a folder that is a link", sandbox_.machine() + "/opt/Quillar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(WhyFolderRemovalIsRefused(W(c.folder)).has_value());
    EXPECT_FALSE(RemoveFolderTree(W(c.folder)));
  }
  EXPECT_EQ(ReadFileText(home + "/keep.txt"), "the user's file");
  EXPECT_EQ(ReadFileText(sandbox_.documents() + "/keep.txt"), "a document");
  EXPECT_EQ(ReadFileText(sandbox_.root() + "/outside/keep.txt"), "elsewhere");
  EXPECT_TRUE(fs::is_symlink(sandbox_.machine() + "/opt/Quillar"));
}

TEST_F(FolderRemovalTest, AFolderGoesWithItsContentsButNothingALinkPointsAt) {
  const std::string outside = sandbox_.root() + "/outside";
  WriteFileText(outside + "/data/precious.txt", "not ours");
  WriteFileText(outside + "/single.txt", "not ours either");
  const std::string folder = sandbox_.machine() + "/opt/Corvanta/Quillar";
  WriteFileText(folder + "/Quillar_x64.exe", "program");
  WriteFileText(folder + "/sub/deeper/file", "x");
  fs::create_directory_symlink(outside + "/data", folder + "/linked-folder");
  fs::create_directory_symlink(outside, folder + "/sub/linked-up");
  fs::create_symlink(outside + "/single.txt", folder + "/linked-file");
  SetMode(folder + "/sub/deeper/file", fs::perms::owner_read);

  EXPECT_FALSE(WhyFolderRemovalIsRefused(W(folder)).has_value());
  EXPECT_TRUE(RemoveFolderTree(W(folder)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::is_directory(sandbox_.machine() + "/opt/Corvanta"));
  EXPECT_EQ(ReadFileText(outside + "/data/precious.txt"), "not ours");
  EXPECT_EQ(ReadFileText(outside + "/single.txt"), "not ours either");
  // A folder that is not there counts as gone.
  EXPECT_TRUE(RemoveFolderTree(W(folder)));
}

TEST_F(FolderRemovalTest, AFolderSwappedForALinkDuringTheRemovalIsNotFollowed) {
  // Another program swaps a folder below the one being removed for a link to a tree of the
  // same shape once the removal is inside it, as a writer of the install folder could while an
  // uninstall runs with more rights. A removal by path would go on through the link and
  // remove the other tree's files; one by descriptor goes on in the folder it opened.
  const std::string victim = sandbox_.root() + "/victim";
  const std::string folder = sandbox_.machine() + "/opt/Corvanta/Quillar";
  const std::string inner = folder + "/app";
  constexpr int kFiles = 2000;
  auto file = [](int i) { return "/data/f" + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) {
    WriteFileText(inner + file(i), "x");
    WriteFileText(victim + file(i), "keep");
  }
  std::atomic<bool> done{false};
  std::thread remover([&] {
    RemoveFolderTree(W(folder));
    done = true;
  });
  // The removal is inside app/data once any of its files is gone: swap app for the link then.
  bool swapped = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && !swapped && std::chrono::steady_clock::now() < deadline) {
    for (int i = 0; i < kFiles; i += 40) {
      if (fs::exists(inner + file(i))) continue;
      std::error_code error;
      fs::rename(inner, inner + ".away", error);
      if (!error) fs::create_directory_symlink(victim, inner, error);
      swapped = !error;
      break;
    }
  }
  remover.join();
  ASSERT_TRUE(swapped) << "the removal ended before the folder could be swapped";
  int left = 0;
  for (int i = 0; i < kFiles; ++i) left += fs::exists(victim + file(i)) ? 1 : 0;
  EXPECT_EQ(left, kFiles) << "files behind the link were removed";
}

TEST_F(FolderRemovalTest, ClearingReadOnlyMarksAddsTheOwnerWriteBitAndNothingElse) {
  const std::string folder = sandbox_.home() + "/.config/Corvanta/Quillar";
  const std::string outside = sandbox_.root() + "/outside.txt";
  WriteFileText(outside, "read-only, not ours");
  SetMode(outside, fs::perms::owner_read);
  struct Entry {
    std::string path;
    fs::perms before;
    fs::perms after;
  } entries[] = {
      {folder + "/settings.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read},
      {folder + "/tool", fs::perms::owner_read | fs::perms::owner_exec,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec},
      {folder + "/writable.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {folder + "/cache/deep/blob", fs::perms::none, fs::perms::owner_write},
  };
  for (const Entry& entry : entries) {
    WriteFileText(entry.path, "x");
    SetMode(entry.path, entry.before);
  }
  fs::create_symlink(outside, folder + "/link-to-outside");
  // A folder whose only entry is a read-only file: whatever order the listing has, that file
  // is the first real entry it returns.
  const std::string lone = folder + "/lone/only.txt";
  WriteFileText(lone, "x");
  SetMode(lone, fs::perms::owner_read);

  ClearReadOnlyTree(core::WidenAnsi(folder));
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.path);
    EXPECT_EQ(Mode(entry.path), entry.after);
  }
  EXPECT_EQ(Mode(lone), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Mode(outside), fs::perms::owner_read);
  EXPECT_TRUE(fs::is_symlink(folder + "/link-to-outside"));
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++count;
  EXPECT_EQ(count, 9u) << "clearing deletes nothing";
}

TEST_F(FolderRemovalTest, AFileSwappedForALinkDuringTheClearingLeavesTheLinksTargetAlone) {
  // Whoever may write the folder exchanges a read-only file with a link to a file of ours over
  // and over (RENAME_EXCHANGE) while the clearing runs again and again: the mode meant for the
  // file must never land on what the link points at.
  const std::string secret = sandbox_.root() + "/secret";
  WriteFileText(secret, "not to be opened up");
  SetMode(secret, fs::perms::owner_read | fs::perms::owner_write);
  const std::string folder = sandbox_.home() + "/.config/Corvanta/Quillar";
  const std::string file = folder + "/settings.ini";
  const std::string link = folder + "/swapped";
  WriteFileText(file, "x");
  fs::create_symlink(secret, link);
  const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // the file whatever its name
  ASSERT_GE(held, 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  // A clearing by path lands on the link's target within about a thousand calls on a busy
  // machine; ten times that many give a walk by descriptor its chance to fail.
  int calls = 0;
  int cleared = 0;
  for (; calls < 10000 && Mode(secret) == (fs::perms::owner_read | fs::perms::owner_write); ++calls) {
    ASSERT_EQ(::fchmod(held, 0555), 0);
    ClearReadOnlyTree(core::WidenAnsi(folder));
    struct stat status {};
    if (::fstat(held, &status) == 0 && (status.st_mode & S_IWUSR) != 0) ++cleared;
  }
  stop.store(true);
  swapper.join();
  ::close(held);
  EXPECT_EQ(Mode(secret), fs::perms::owner_read | fs::perms::owner_write) << "changed at call " << calls;
  EXPECT_GT(cleared, 0) << "the file itself never got its write bit";
}

}  // namespace
}  // namespace setup
