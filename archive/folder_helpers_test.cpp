/*
 * Tests the folder helpers in fresh temporary folders. Each DeleteFolder mode runs against the
 * same tree of files, nested and empty folders and a link pointing outside, and a folder that
 * cannot be listed must fail. CreateFolder is tried on nested, existing, overlong and blocked
 * paths. IsFolder is tried on real, missing, file, root, empty and drive-style paths.
 */
#include "archive/folder_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"

namespace archive {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace fs = std::filesystem;

TEST(FolderHelpers, DeleteFolderByMode) {
  struct Case {
    FolderDeleteMode mode;
    bool files_left;
    bool empty_folder_left;
    bool root_left;
  } cases[] = {
      {kDeleteEverything, false, false, false},
      {kDeleteFilesOnly, false, true, true},
      {kDeleteFoldersOnly, true, false, true},  // the folders holding files stay
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string root = dir.path() + "/root";
    WriteFileText(root + "/a.txt", "a");
    WriteFileText(root + "/full/b.txt", "b");
    fs::create_directories(root + "/empty/inner");
    const std::string outside = dir.path() + "/outside";
    WriteFileText(outside + "/keep.txt", "keep");
    // The link to outside checks that no mode deletes anything through it.
    fs::create_directory_symlink(outside, root + "/link");

    // The result is not checked, as it reflects only the last deletion tried.
    DeleteFolder(root + "/", c.mode);
    EXPECT_EQ(fs::exists(root + "/a.txt"), c.files_left) << c.mode;
    EXPECT_EQ(fs::exists(root + "/full/b.txt"), c.files_left) << c.mode;
    EXPECT_EQ(fs::exists(root + "/empty"), c.empty_folder_left) << c.mode;
    EXPECT_EQ(fs::exists(root), c.root_left) << c.mode;
    EXPECT_EQ(ReadFileText(outside + "/keep.txt"), "keep") << c.mode;  // links are never followed
  }
}

TEST(FolderHelpers, DeleteFolderThatCannotBeListedFails) {
  TempDir dir;
  EXPECT_FALSE(DeleteFolder(dir.path() + "/missing/", kDeleteEverything));
}

TEST(FolderHelpers, CreateFolderMakesEveryLevel) {
  TempDir dir;
  EXPECT_TRUE(CreateFolder(dir.path() + "/a/b/c/"));
  EXPECT_TRUE(fs::is_directory(dir.path() + "/a/b/c"));
  EXPECT_TRUE(CreateFolder(dir.path() + "/a/b/c/"));  // already there
  EXPECT_TRUE(CreateFolder(dir.path() + "/x/y"));     // without the final "/" too
  EXPECT_TRUE(fs::is_directory(dir.path() + "/x/y"));

  std::string deep = dir.path() + "/";
  // Pads the path to 261 characters, one past the limit, so it is refused before any folder is
  // made.
  deep.append(261 - deep.size(), 'd');
  EXPECT_FALSE(CreateFolder(deep));
  EXPECT_FALSE(fs::exists(deep));

  WriteFileText(dir.path() + "/file", "x");
  // The file in the way makes the creation of sub fail.
  EXPECT_FALSE(CreateFolder(dir.path() + "/file/sub/"));
}

TEST(FolderHelpers, IsFolder) {
  TempDir dir;
  WriteFileText(dir.path() + "/file", "x");
  struct Case {
    std::string path;
    bool folder;
  } cases[] = {
      {dir.path(), true},      {dir.path() + "/", true}, {dir.path() + "/file", false},
      {dir.path() + "/missing", false}, {"/", false},    {"", false},
      {"C:", false},  // a drive letter names no folder here
      {"ab", false},
  };
  // "/" is shorter than two characters, and "ab" has two but no drive colon, so both are false
  // without a filesystem check.
  for (const auto& c : cases) EXPECT_EQ(IsFolder(c.path), c.folder) << '"' << c.path << '"';
}

}  // namespace
}  // namespace archive
