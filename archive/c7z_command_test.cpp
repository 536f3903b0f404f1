#include "archive/c7z_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/fixtures_test.h"
#include "tests/support/sandbox.h"

namespace archive {
namespace {

using Args = std::vector<std::string>;

TEST(C7ZCommand, CompressingWithoutPasswordAsksForFourWorkers) {
  EXPECT_EQ(C7ZCommand::CompressArguments("/src/product", "/out/p.7z", false),
            (Args{"-mmt4", "a", "-bsp1", "--", "/out/p.7z", "/src/product/*"}));
  EXPECT_EQ(C7ZCommand::CompressArguments("/src/product/", "/out/p.7z", false).back(), "/src/product/*");
}

TEST(C7ZCommand, APasswordNeverAppearsInAnArgumentVector) {
  // With a password "-p" has no value: 7z then reads the password from standard input.
  const Args with = C7ZCommand::CompressArguments("/src", "/out/p.7z", true);
  EXPECT_EQ(with, (Args{"a", "-bsp1", "-p", "--", "/out/p.7z", "/src/*"}));
  EXPECT_EQ(std::count(with.begin(), with.end(), "-mmt4"), 0);
  EXPECT_EQ(C7ZCommand::ExtractArguments("/a.7z", "/out"), (Args{"x", "-o/out", "-y", "-bsp1", "--", "/a.7z"}));
  EXPECT_EQ(C7ZCommand::ListArguments("/a.7z"), (Args{"l", "-slt", "--", "/a.7z"}));
}

TEST(C7ZCommand, ArchiveNamesComeAfterTheEndOfSwitches) {
  // A name beginning with "-" must not read as a switch.
  for (const Args& args : {C7ZCommand::ExtractArguments("-rf.7z", "/out"), C7ZCommand::ListArguments("-rf.7z"),
                           C7ZCommand::CompressArguments("/src", "-rf.7z", false)}) {
    const auto end_of_switches = std::find(args.begin(), args.end(), "--");
    ASSERT_NE(end_of_switches, args.end());
    EXPECT_LT(end_of_switches, std::find(args.begin(), args.end(), "-rf.7z"));
  }
}

// A link put into the output folder after the checks, while the archiver runs, must not
// redirect what it writes.
TEST(C7ZCommand, ALinkSwappedInWhileTheArchiverRunsIsNotWrittenThrough) {
  if (!std::filesystem::exists("/usr/bin/7z")) GTEST_SKIP() << "needs /usr/bin/7z";
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  const std::string out = dir.path() + "/out";
  const std::string outside = dir.path() + "/outside";
  testing_support::WriteFileText(dir.path() + "/src/res/skin.txt", "skin");
  testing_support::WriteFileText(dir.path() + "/src/top.txt", "top");
  ASSERT_EQ(test::Run7z({"a", dir.path() + "/p.7z", "res", "top.txt"}, dir.path() + "/src"), 0);
  std::filesystem::create_directories(out + "/res");
  std::filesystem::create_directories(outside);
  // The archiver as another program of the user would race it: the swap happens after our
  // checks, right before the extraction.
  testing_support::WriteFileText(dir.path() + "/bin/7z", "#!/bin/sh\nif [ \"$1\" = x ]; then rm -rf '" + out +
                                                             "/res'; ln -s '" + outside + "' '" + out +
                                                             "/res'; fi\nexec /usr/bin/7z \"$@\"\n");
  ::chmod((dir.path() + "/bin/7z").c_str(), 0755);
  env.Set("PATH", dir.path() + "/bin:/usr/bin:/bin");

  C7ZCommand command(nullptr);
  EXPECT_FALSE(command.Extract(dir.path() + "/p.7z", out, ""));
  EXPECT_TRUE(std::filesystem::is_empty(outside)) << "written through the swapped link";

  // Without a swap the files arrive, merged into what the folder holds.
  std::filesystem::remove(dir.path() + "/bin/7z");
  std::filesystem::remove(out + "/res");
  testing_support::WriteFileText(out + "/res/kept.txt", "kept");
  testing_support::WriteFileText(out + "/top.txt", "old");
  EXPECT_TRUE(command.Extract(dir.path() + "/p.7z", out, ""));
  EXPECT_EQ(testing_support::ReadFileText(out + "/res/skin.txt"), "skin");
  EXPECT_EQ(testing_support::ReadFileText(out + "/res/kept.txt"), "kept");
  EXPECT_EQ(testing_support::ReadFileText(out + "/top.txt"), "top");
}

}  // namespace
}  // namespace archive
