#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

// A name no other test process uses.
std::string UniqueName(const std::string& what) {
  return "QuillarSharedMemoryTest-" + std::to_string(getpid()) + "-" + what;
}

TEST(SharedMemory, TheCreatorAndAnOpenerSeeEachOthersTextAndTheCreatorRemovesTheName) {
  const std::string name = UniqueName("pair");
  int error = 0;
  auto setup = SharedMemory::Create(name, &error);
  ASSERT_NE(setup, nullptr) << error;
  EXPECT_TRUE(setup->created());
  EXPECT_EQ(setup->ReadText(), "");

  // Only the owner may read or write the block.
  struct stat info {};
  ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, static_cast<off_t>(SharedMemory::kSize));

  auto installer = SharedMemory::Open(name, &error);
  ASSERT_NE(installer, nullptr) << error;
  EXPECT_FALSE(installer->created());
  installer->WriteText("pos:250");
  EXPECT_EQ(setup->ReadText(), "pos:250");
  installer->WriteText("pos:1000");
  EXPECT_EQ(setup->ReadText(), "pos:1000");
  // A shorter text after a longer one ends at its own NUL.
  installer->WriteText("pos:7");
  EXPECT_EQ(setup->ReadText(), "pos:7");

  // The opener going away leaves the channel; the creator going away removes it.
  installer.reset();
  EXPECT_NE(SharedMemory::Open(name, &error), nullptr);
  setup.reset();
  EXPECT_EQ(SharedMemory::Open(name, &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

TEST(SharedMemory, ATextLongerThanTheBlockIsCutAndNeverWrittenPastIt) {
  const std::string name = UniqueName("long");
  auto setup = SharedMemory::Create(name);
  ASSERT_NE(setup, nullptr);
  auto installer = SharedMemory::Open(name);
  ASSERT_NE(installer, nullptr);
  installer->WriteText(std::string(10000, 'x'));
  EXPECT_EQ(setup->ReadText(), std::string(SharedMemory::kSize - 1, 'x'));
  installer->WriteText("pos:1");
  EXPECT_EQ(setup->ReadText(), "pos:1");
}

TEST(SharedMemory, ABlockLeftByAnEarlierRunIsReplacedAndZeroed) {
  const std::string name = UniqueName("stale");
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 16), 0);
  ASSERT_EQ(write(fd, "pos:900", 8), 8);
  close(fd);

  // Too short to be a channel: opening it would fault on the first write.
  int error = 0;
  EXPECT_EQ(SharedMemory::Open(name, &error), nullptr);
  EXPECT_EQ(error, EINVAL);

  auto setup = SharedMemory::Create(name, &error);
  ASSERT_NE(setup, nullptr) << error;
  EXPECT_EQ(setup->ReadText(), "");
  struct stat info {};
  ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto installer = SharedMemory::Open(name, &error);
  ASSERT_NE(installer, nullptr) << error;
}

TEST(SharedMemory, BadNamesAndMissingBlocksAreRefused) {
  struct Case {
    std::string name;
    int error;
  };
  const Case cases[] = {
      {"", EINVAL},
      {"a/b", EINVAL},
      {"../dev-shm-escape", EINVAL},
      {std::string(201, 'n'), EINVAL},
  };
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_EQ(SharedMemory::Create(c.name, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    error = 0;
    EXPECT_EQ(SharedMemory::Open(c.name, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  int error = 0;
  EXPECT_EQ(SharedMemory::Open(UniqueName("never-created"), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace platform
