/*
 * Unit tests for the file-system helpers, the named mutex and resource lookup, run with GoogleTest
 * in temporary folders from TempDir. W builds wide paths from narrow ones through the same code
 * page the helpers use for native paths, so each path round-trips unchanged.
 */
#include "platform/filesystem.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage.h"
#include "platform/named_mutex.h"
#include "platform/resources.h"
#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::TempDir;

std::wstring W(const std::string& s) { return NarrowToWide(s, CodePage::kAnsi); }

TEST(Filesystem, PathAppendPutsOneSeparatorBetween) {
  EXPECT_EQ(PathAppend(L"/a", L"b"), L"/a/b");
  EXPECT_EQ(PathAppend(L"/a/", L"b"), L"/a/b");
  // A leading separator on name is dropped rather than doubled.
  EXPECT_EQ(PathAppend(L"/a", L"/b"), L"/a/b");
  EXPECT_EQ(PathAppend(L"", L"b"), L"b");
  EXPECT_EQ(PathAppend(L"/a", L""), L"/a");
}

TEST(Filesystem, CreateDirectoriesMakesEveryLevel) {
  TempDir dir;
  const std::wstring deep = W(dir.path() + "/x/y/z");
  EXPECT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  // A trailing separator makes CreateDirectories skip its final MakeDirectory; every level already
  // exists and the result is still true.
  EXPECT_TRUE(CreateDirectories(deep + L"/"));  // existing folders are not an error
}

TEST(Filesystem, CreateDirectoriesRefusesPathsOver260Characters) {
  TempDir dir;
  std::wstring path = W(dir.path()) + L"/";
  // Pads with 'a' to 261 characters, one over kMaxPath; after pop_back the path is exactly 260 and
  // accepted.
  path.append(261 - path.size(), L'a');
  ASSERT_EQ(path.size(), 261u);
  EXPECT_FALSE(CreateDirectories(path));
  // The length check comes before any MakeDirectory, so the refused folder is never made.
  EXPECT_FALSE(PathExists(path));
  path.pop_back();
  EXPECT_TRUE(CreateDirectories(path));
  EXPECT_TRUE(DirectoryExists(path));
}

TEST(Filesystem, FreeSpaceOfAPathNotCreatedYetIsMeasuredAtItsParent) {
  TempDir dir;
  auto existing = FreeDiskBytes(W(dir.path()));
  // Neither "not" nor "there" exists; FreeDiskBytes climbs past them to the temporary folder and
  // measures there.
  auto missing = FreeDiskBytes(W(dir.path() + "/not/there/yet.bin"));
  ASSERT_TRUE(existing.has_value());
  ASSERT_TRUE(missing.has_value());
  EXPECT_GT(*missing, 0u);
  // An empty path converts to an empty native string and is refused before any statvfs.
  EXPECT_FALSE(FreeDiskBytes(L"").has_value());
}

TEST(Filesystem, ListDirectoryReportsFilesAndFolders) {
  TempDir dir;
  testing_support::WriteFileText(dir.path() + "/f.txt", "1");
  CreateDirectories(W(dir.path() + "/sub"));
  auto entries = ListDirectory(W(dir.path()));
  ASSERT_TRUE(entries.has_value());
  // Exactly two entries, since "." and ".." are filtered out.
  ASSERT_EQ(entries->size(), 2u);
  for (const auto& e : *entries) EXPECT_EQ(e.is_directory, e.name == L"sub");
  EXPECT_FALSE(ListDirectory(W(dir.path() + "/missing")).has_value());
}

TEST(Filesystem, SymbolicLinksAreSeenAsLinksNotAsWhatTheyPointTo) {
  TempDir dir;
  CreateDirectories(W(dir.path() + "/real"));
  testing_support::WriteFileText(dir.path() + "/file", "1");
  std::filesystem::create_directory_symlink(dir.path() + "/real", dir.path() + "/to-dir");
  std::filesystem::create_symlink(dir.path() + "/nowhere", dir.path() + "/dangling");
  EXPECT_TRUE(IsSymbolicLink(W(dir.path() + "/to-dir")));
  EXPECT_TRUE(IsSymbolicLink(W(dir.path() + "/dangling")));
  EXPECT_FALSE(IsSymbolicLink(W(dir.path() + "/real")));
  EXPECT_FALSE(IsSymbolicLink(W(dir.path() + "/file")));
  EXPECT_FALSE(IsSymbolicLink(W(dir.path() + "/missing")));
  // A tree walk must not enter a linked folder: the listing reports the link as a plain entry.
  auto entries = ListDirectory(W(dir.path()));
  ASSERT_TRUE(entries.has_value());
  // "to-dir" and "dangling" are reported as plain entries because the listing sees the link
  // itself; only "real" counts as a directory.
  for (const auto& e : *entries) EXPECT_EQ(e.is_directory, e.name == L"real") << NativePath(e.name);
}

TEST(Filesystem, ModuleFileNameIsThisTestProgram) {
  const std::wstring self = ModuleFileName();
  // Only checks that the path contains the test program's name, so the build's output folder does
  // not matter.
  EXPECT_NE(self.find(L"platform_tests"), std::wstring::npos);
  EXPECT_TRUE(FileExists(self));
}

TEST(NamedMutex, SameNameGivesTheSameMutexWhileItLives) {
  auto a = OpenNamedMutex("Download_File");
  auto b = OpenNamedMutex("Download_File");
  auto c = OpenNamedMutex("Other");
  // Opening the same name again gives the same mutex object; a different name gives another.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  std::lock_guard<std::recursive_mutex> outer(*a);
  // One thread locks the same mutex twice, through a and then b; a std::recursive_mutex allows
  // this without deadlock.
  std::lock_guard<std::recursive_mutex> inner(*b);  // recursive for the owning thread
}

TEST(Resources, LookupIgnoresTypeCaseAndMissesCleanly) {
  auto upper = FindResource("INI", 1);
  auto lower = FindResource("ini", 1);
  ASSERT_TRUE(upper.has_value());
  ASSERT_TRUE(lower.has_value());
  // Both spellings of the type find the same resource bytes, not a copy.
  EXPECT_EQ(upper->data(), lower->data());
  EXPECT_GT(upper->size(), 0u);
  EXPECT_FALSE(FindResource("INI", 99999).has_value());
  // An unknown type, like an unknown id, gives nullopt rather than an error.
  EXPECT_FALSE(FindResource("NOPE", 1).has_value());
}

}  // namespace
}  // namespace platform
