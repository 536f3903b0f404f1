/*
 * Drives the os_queries functions through a sandboxed environment and temporary folders. Each test
 * checks return values and the files left on disk: version naming, the Win7 rule, string replace
 * and split, size text, resources, folder paths, disk space, tree deletion, the path limit and
 * random ids.
 */
#include "util/os_queries.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "tests/support/sandbox.h"

namespace util {
namespace {

using testing_support::Sandbox;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

// Widens through the same ANSI code page the code under test uses, so expected paths compare as
// equal.
std::wstring W(const std::string& s) { return AnsiToWide(s); }

TEST(OsQueries, OsNamesThroughTheCompatibilityProfile) {
  struct Case {
    const char* version;
    const char* name;
  } cases[] = {
      {"10.0.19045", "win10"}, {"10.0.21999", "win10"}, {"10.0.22000", "win11"}, {"10.0.22631", "win11"},
      {"6.3.9600", "win8.1"},  {"6.2.9200", "win8"},    {"6.1.7601", "win7"},    {"6.0.6002", "vista"},
      {"6.4.1", "unknown"},    {"5.1.2600", "xp"},      {"11.0.100", "win10"},
      // Only the low 16 bits of the build count: flag bits above them do not make a Windows 11.
      {"10.0.4026550885", "win10"},  // 0xF0004A65: low half 19045
  };
  ScopedEnv env;
  for (const auto& c : cases) {
    // The scoped environment variable sets the version that GetOsName reads, so each case runs
    // with its own version.
    env.Set("QUILLAR_OS_VERSION", c.version);
    EXPECT_EQ(GetOsName(), c.name) << c.version;
  }
}

TEST(OsQueries, Win7OrLaterRule) {
  ScopedEnv env;
  struct Case {
    const char* version;
    bool later;
  } cases[] = {{"6.0.6002", false}, {"6.1.7601", true}, {"10.0.19045", true}, {"5.1.2600", false}};
  for (const auto& c : cases) {
    env.Set("QUILLAR_OS_VERSION", c.version);
    // 6.0 is the only 6.x that is not later; 5.1 is below 6.
    EXPECT_EQ(IsWin7OrLater(), c.later) << c.version;
  }
}

TEST(OsQueries, ReplaceAllNeverRescansItsOutput) {
  EXPECT_EQ(ReplaceAll(std::string("/a/x.log/b.log"), ".log", ".zip"), "/a/x.zip/b.zip");
  // "aaa" grows to six letters, not without end, because inserted text is not searched again.
  EXPECT_EQ(ReplaceAll(std::string("aaa"), "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll(std::string("abab"), "ab", "b"), "bb");
  EXPECT_EQ(ReplaceAll(std::string("same"), "", "x"), "same");
  EXPECT_EQ(ReplaceAll(std::wstring(L"1.2.2.6"), L".", L""), L"1226");
}

TEST(OsQueries, SplitTextDropsEmptyPieces) {
  // out starts with "kept" to show that SplitText appends and does not clear.
  std::vector<std::string> out{"kept"};
  // The double space makes an empty piece, which is dropped, so 3 are added, not 4.
  EXPECT_EQ(SplitText("1.2.2.6 official  (24/03/2026)", " ", out), 3u);
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "1.2.2.6", "official", "(24/03/2026)"}));
  EXPECT_EQ(SplitText("", " ", out), 0u);
  EXPECT_EQ(SplitText("abc", "", out), 0u);
  // The empty pieces before, between and after the separators are dropped, leaving only "a" and
  // "b".
  EXPECT_EQ(SplitText("::a::b::", "::", out), 2u);
  std::vector<std::wstring> wide;
  EXPECT_EQ(SplitText(std::wstring(L"a,,b"), std::wstring(L","), wide), 2u);
}

TEST(OsQueries, FormatSizeThresholds) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0Byte"},          {1024, "1024Byte"},        {1025, "1.00KB"},
      {1048576, "1024.00KB"}, {1048577, "1.00MB"},       {587405464, "560.19MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(OsQueries, LoadResourceText) {
  std::string text = "unchanged";
  // A missing resource leaves text untouched.
  EXPECT_FALSE(LoadResourceText(4242, "txt", text));
  EXPECT_EQ(text, "unchanged");
  ASSERT_TRUE(LoadResourceText(504, "txt", text));
  // rfind at position 0 tests only that the text starts with "1.".
  EXPECT_EQ(text.rfind("1.", 0), 0u) << text;
}

TEST(OsQueries, DownloadsSitBesideDocuments) {
  Sandbox sandbox;
  const std::wstring second = L"Quillar_1.2.2.6.exe";
  const std::wstring path = GetDownloadsPath(L"Corvanta/Quillar", &second, true);
  // With create set, the folders are made but the second sub path is appended afterwards and is
  // not created.
  EXPECT_EQ(path, W(sandbox.home() + "/Downloads/Corvanta/Quillar/Quillar_1.2.2.6.exe"));
  EXPECT_TRUE(platform::DirectoryExists(W(sandbox.home() + "/Downloads/Corvanta/Quillar")));
  // An empty sub path with no second path leaves just the Downloads folder, with no trailing
  // separator.
  EXPECT_EQ(GetDownloadsPath(L"", nullptr, false), W(sandbox.home() + "/Downloads"));
}

TEST(OsQueries, ProgramFilesInTheSandbox) {
  Sandbox sandbox;
  std::wstring path;
  ASSERT_TRUE(GetProgramFilesPath(path, L"Corvanta/Quillar", true, true));
  EXPECT_EQ(path, W(sandbox.machine() + "/opt/Corvanta/Quillar"));
  EXPECT_TRUE(platform::DirectoryExists(path));
  // The second lookup runs with the ProgramW6432 variable set, and the result follows the new
  // folder. native false gives the same kind of path as native true.
  sandbox.env().Set("ProgramW6432", sandbox.root() + "/pf");
  ASSERT_TRUE(GetProgramFilesPath(path, L"Quillar", false, false));
  EXPECT_EQ(path, W(sandbox.root() + "/pf/Quillar"));
}

TEST(OsQueries, FreeDiskSpaceInMegabytes) {
  TempDir dir;
  // The path does not exist yet, but free space is still reported above zero.
  EXPECT_GT(GetFreeDiskSpaceMB(W(dir.path() + "/not/created")), 0u);
  EXPECT_EQ(GetFreeDiskSpaceMB(L""), 0u);
}

TEST(OsQueries, DeleteDirectoryTreeRemovesEverythingBelow) {
  TempDir dir;
  const std::string root = dir.path() + "/tree";
  WriteFileText(root + "/a.txt", "a");
  WriteFileText(root + "/sub/b.txt", "b");
  WriteFileText(root + "/sub/deeper/c.txt", "c");
  WriteFileText(dir.path() + "/outside.txt", "stays");
  // The link inside the tree points at a file outside it; deleting the tree removes the link but
  // not its target.
  ASSERT_EQ(::symlink((dir.path() + "/outside.txt").c_str(), (root + "/link").c_str()), 0);
  EXPECT_TRUE(DeleteDirectoryTree(W(root)));
  EXPECT_FALSE(platform::PathExists(W(root)));
  EXPECT_TRUE(platform::FileExists(W(dir.path() + "/outside.txt")));  // links are not followed
  EXPECT_FALSE(DeleteDirectoryTree(W(dir.path() + "/missing")));
}

TEST(OsQueries, PathJoinStaysWithinTheSystemBuffer) {
  EXPECT_EQ(PathJoin(L"/opt/Quillar", L"Quillar_x64.exe"), L"/opt/Quillar/Quillar_x64.exe");
  const std::wstring long_folder(300, L'a');
  // The long folder is cut before the join, and the joined result is cut to 259 characters.
  EXPECT_EQ(PathJoin(long_folder, L"x").size(), 259u);
}

TEST(OsQueries, RandomIdsAreDigestTexts) {
  const std::string a = RandomHexId();
  const std::string b = RandomHexId();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(a, b);
  // The last random id is the one from the second call.
  EXPECT_EQ(LastRandomHexId(), b);
}

}  // namespace
}  // namespace util
