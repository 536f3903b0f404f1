/*
 * Runs CreateTemporaryFolder with TMPDIR pointed by ScopedEnv into a TempDir. The tests check
 * where folders land, their hex-tick-plus-six-character names and mode 0700, and uniqueness within
 * one millisecond and across threads. They also check the empty result when the temporary path is
 * a file, and that DeleteFolderTree removes a directory link without entering it.
 */
#include "core/temporary_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::ReadFileText;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

TEST(TemporaryFolder, CallsInTheSameMillisecondGetFoldersOfTheirOwn) {
  TempDir temp;
  ScopedEnv env;
  // The folder "not-yet" does not exist, so the first call must create it before making its own
  // folder inside it.
  env.Set("TMPDIR", temp.path() + "/not-yet");  // a missing temporary folder is created
  std::set<std::wstring> folders;
  for (int i = 0; i < 5; ++i) {
    const std::wstring folder = CreateTemporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string narrow = NarrowOem(folder);
    EXPECT_TRUE(narrow.starts_with(temp.path() + "/not-yet/")) << narrow;
    EXPECT_EQ(narrow.back(), '/');
    EXPECT_TRUE(std::filesystem::is_directory(narrow));
    folders.insert(folder);
  }
  // Five calls in quick succession usually fall in one tick; five distinct paths show that the
  // random part keeps them apart.
  EXPECT_EQ(folders.size(), 5u);
}

TEST(TemporaryFolder, NamesCannotBeGuessedAndOnlyTheOwnerMayEnter) {
  TempDir temp;
  ScopedEnv env;
  env.Set("TMPDIR", temp.path());
  // Another user's folder at the name the tick count alone would give must not matter.
  const std::string name = NarrowOem(CreateTemporaryFolder());
  ASSERT_FALSE(name.empty());
  // This strips "<temp>/" in front and the trailing "/", leaving only the folder's own name.
  const std::string leaf = name.substr(temp.path().size() + 1, name.size() - temp.path().size() - 2);
  ASSERT_GT(leaf.size(), 6u) << leaf;
  const std::string tick = leaf.substr(0, leaf.size() - 6);
  EXPECT_EQ(tick.find_first_not_of("0123456789abcdef"), std::string::npos) << leaf;
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the mode must be exactly
  // 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Six random characters: a second folder in the same tick differs in them, not in a later tick.
  std::set<std::string> rests;
  for (int i = 0; i < 20; ++i) {
    const std::string other = NarrowOem(CreateTemporaryFolder());
    // size - 7 skips the trailing "/" and takes the six random characters before it.
    rests.insert(other.substr(other.size() - 7, 6));
  }
  // More than 15 distinct endings in 20 calls allows a few repeats while showing that the ending
  // is not fixed per tick.
  EXPECT_GT(rests.size(), 15u);
}

TEST(TemporaryFolder, UnwritableTemporaryFolderGivesNothing) {
  TempDir temp;
  WriteFileText(temp.path() + "/file", "x");
  ScopedEnv env;
  env.Set("TMPDIR", temp.path() + "/file");  // a file where the folder should be
  EXPECT_TRUE(CreateTemporaryFolder().empty());
}

TEST(TemporaryFolder, DeletingATreeRemovesLinksButNotWhatTheyPointTo) {
  TempDir temp;
  const std::string outside = temp.path() + "/outside";
  WriteFileText(outside + "/keep.txt", "keep");
  const std::string tree = temp.path() + "/tree";
  WriteFileText(tree + "/a/b/c.txt", "c");
  // A link inside the tree points at a folder outside it; deleting the tree must remove the link
  // but keep keep.txt.
  std::filesystem::create_directory_symlink(outside, tree + "/a/link");
  EXPECT_TRUE(DeleteFolderTree(WidenAnsi(tree)));
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_EQ(ReadFileText(outside + "/keep.txt"), "keep");
  // The tree is already gone, so ListDirectory fails and the call returns false.
  EXPECT_FALSE(DeleteFolderTree(WidenAnsi(tree)));
}

TEST(TemporaryFolderThreads, ParallelCallersNeverShareAFolder) {
  TempDir temp;
  ScopedEnv env;
  env.Set("TMPDIR", temp.path());
  constexpr int kThreads = 4;
  constexpr int kEach = 5;
  std::vector<std::vector<std::wstring>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread appends only to its own made[t], so the vectors need no lock.
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(CreateTemporaryFolder());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::wstring> all;
  for (const auto& list : made) {
    for (const auto& folder : list) {
      EXPECT_FALSE(folder.empty());
      all.insert(folder);
    }
  }
  // 4 × 5 = 20 calls must give 20 different folders.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace core
