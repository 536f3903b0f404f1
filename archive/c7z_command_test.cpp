#include "archive/c7z_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace archive
