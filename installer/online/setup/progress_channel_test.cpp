#include "installer/online/setup/progress_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>

#include "platform/shared_memory.h"

namespace setup {
namespace {

std::string UniqueName(const char* tag) { return std::string("quillar-test-") + tag + "-" + std::to_string(getpid()); }

TEST(ProgressChannel, NameIsTheUpperCaseMd5OfTheProductName) {
  EXPECT_EQ(ProgressChannelName("Quillar"), "164BAAE66EDEACD810F29361402B7E1D");
  EXPECT_EQ(ProgressChannelName(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(ProgressChannel, TextsGiveAValueOnlyForTwoFieldsWithANumber) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"pos:500", 500},
      {"x:1000", 1000},
      {"pos:1001", 1001},  // read; the caller refuses values above 1000
      {"pos:", std::nullopt},
      {"a:b:c", std::nullopt},
      {"", std::nullopt},
      {"pos", std::nullopt},
      {"pos:abc", std::nullopt},
      {"::pos::70::", 70},  // empty pieces do not count
      {"pos: \t42%", 42},   // leading space allowed, reading stops at the first other character
      {"pos:-5", -5},
      {"pos:+7", 7},
      {"pos:-", std::nullopt},
      {"pos:99999999999", INT32_MAX},
      {"pos:-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseProgressText(c.text), c.value) << c.text;
  }
}

TEST(ProgressChannel, CreatorReadsWhatAnotherSideWritesAndHoldsOneBlock) {
  const std::string name = UniqueName("channel");
  ProgressChannel channel;
  EXPECT_EQ(channel.Read(), "");
  ASSERT_TRUE(channel.Create(name));
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_EQ(channel.Read(), "");  // zeroed
  EXPECT_FALSE(channel.Create(name));
  EXPECT_FALSE(channel.Open(name));

  auto writer = platform::SharedMemory::Open(name);
  ASSERT_NE(writer, nullptr);
  writer->WriteText("pos:730");
  EXPECT_EQ(channel.Read(), "pos:730");
  // Writing through the channel reaches the other side.
  channel.Write("pos:12");
  EXPECT_EQ(writer->ReadText(), "pos:12");
  writer.reset();

  channel.Close();
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_EQ(channel.Read(), "");
  channel.Write("pos:1");  // nothing to write into: no effect, no crash
  // The creator removed the name on closing.
  int error = 0;
  EXPECT_EQ(platform::SharedMemory::Open(name, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST(ProgressChannel, OpeningAMissingChannelFails) {
  ProgressChannel channel;
  int error = 0;
  EXPECT_FALSE(channel.Open(UniqueName("missing"), &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(channel.IsOpen());
}

}  // namespace
}  // namespace setup
