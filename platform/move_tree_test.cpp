/*
 * Checks MoveFolderContents: merging and replacing with modes kept, by rename on one file system
 * and by copy across two when one is available, and refusing every link planted in the output
 * folder, at the output folder itself, or among what is to be moved.
 */
#include "platform/move_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ReadFileText;
using testing_support::TempDir;
using testing_support::WriteFileText;

namespace fs = std::filesystem;

// A folder on another file system than the temporary folder, when the machine has one.
std::string OtherFileSystem(const std::string& than) {
  // Compares devices: an empty result means /dev/shm is missing, on the same file system, or not
  // writable, and only the rename path is tested.
  struct stat a, b;
  if (::stat("/dev/shm", &a) != 0 || ::stat(than.c_str(), &b) != 0 || a.st_dev == b.st_dev) return "";
  if (::access("/dev/shm", W_OK) != 0) return "";
  return "/dev/shm";
}

TEST(MoveFolderContents, MergesFoldersReplacesFilesAndKeepsModes) {
  TempDir target_root;
  // Renamed on one file system, copied across two (when the machine has a second one).
  std::vector<std::string> sources = {target_root.path() + "/staging"};
  if (const std::string other = OtherFileSystem(target_root.path()); !other.empty()) {
    // The process id keeps concurrent runs apart on the shared /dev/shm.
    sources.push_back(other + "/quillar-move-test-" + std::to_string(::getpid()));
  }
  for (const std::string& from : sources) {
    SCOPED_TRACE(from);
    const std::string into = target_root.path() + "/out";
    fs::remove_all(from);
    fs::remove_all(into);
    WriteFileText(from + "/bin/tool", "new tool");
    ::chmod((from + "/bin/tool").c_str(), 0755);
    WriteFileText(from + "/top.txt", "new");
    WriteFileText(from + "/res/skin/a.png", "png");
    WriteFileText(into + "/top.txt", "old");
    WriteFileText(into + "/res/kept.txt", "kept");
    std::string why;
    // The trailing slash exercises the stripping that lets the bare name be opened without
    // following a link.
    EXPECT_TRUE(MoveFolderContents(from, into + "/", &why)) << why;
    EXPECT_EQ(ReadFileText(into + "/bin/tool"), "new tool");
    // Mode 0755 survives both the rename and the copy path, where it is set again with fchmod.
    EXPECT_EQ(fs::status(into + "/bin/tool").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ReadFileText(into + "/top.txt"), "new");
    EXPECT_EQ(ReadFileText(into + "/res/skin/a.png"), "png");
    EXPECT_EQ(ReadFileText(into + "/res/kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(from + "/top.txt"));
    fs::remove_all(from);
  }
}

TEST(MoveFolderContents, NeverFollowsALink) {
  TempDir dir;
  const std::string from = dir.path() + "/staging";
  const std::string outside = dir.path() + "/outside";
  fs::create_directories(outside);
  struct Case {
    const char* what;
    std::string into;
    std::function<void()> plant;
  } cases[] = {
      {"a link below the output folder", dir.path() + "/out1",
       [&] {
         fs::create_directories(dir.path() + "/out1");
         // out1/res is a link, so the merge stops at that entry rather than writing into outside.
         fs::create_directory_symlink(outside, dir.path() + "/out1/res");
       }},
      {"the output folder itself a link", dir.path() + "/out2",
       [&] { fs::create_directory_symlink(outside, dir.path() + "/out2"); }},
      {"a link to a file in place of a file", dir.path() + "/out3",
       [&] {
         WriteFileText(outside + "/victim", "victim");
         fs::create_directories(dir.path() + "/out3/res");
         // Here res is a real folder and only a.txt is a link; the merge goes down into res and
         // refuses the link before any rename could replace it.
         fs::create_symlink(outside + "/victim", dir.path() + "/out3/res/a.txt");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(from);
    WriteFileText(from + "/res/a.txt", "payload");
    c.plant();
    std::string why;
    EXPECT_FALSE(MoveFolderContents(from, c.into, &why));
    EXPECT_NE(why.find("link"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(outside + "/a.txt"));
    if (fs::exists(outside + "/victim")) {
      EXPECT_EQ(ReadFileText(outside + "/victim"), "victim");
    }
  }
  // A link among what is to be moved is refused as well.
  fs::remove_all(from);
  fs::create_directories(from);
  fs::create_directory_symlink(outside, from + "/res");
  std::string why;
  // No "link" text is required here: the source link fails as neither a folder nor a file.
  EXPECT_FALSE(MoveFolderContents(from, dir.path() + "/out4", &why));
}

}  // namespace
}  // namespace platform
