#include "platform/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

TEST(SharedMemory, ABlockAlreadyUnderTheNameIsNeitherTakenNorReplaced) {
  // Another account, or an earlier run, made the name first: taking it over (or removing it,
  // which root can) would feed our progress to its maker.
  const std::string name = UniqueName("taken");
  const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 16), 0);
  ASSERT_EQ(write(fd, "pos:900", 8), 8);
  close(fd);

  // Too short to be a channel: opening it would fault on the first write.
  int error = 0;
  EXPECT_EQ(SharedMemory::Open(name, &error), nullptr);
  EXPECT_EQ(error, EINVAL);

  EXPECT_EQ(SharedMemory::Create(name, &error), nullptr);
  EXPECT_EQ(error, EEXIST);
  struct stat info {};
  ASSERT_EQ(stat(("/dev/shm/" + name).c_str(), &info), 0) << "the other block is left where it is";
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(info.st_size, 16);
  shm_unlink(("/" + name).c_str());
}

// Makes a channel-sized block owned by uid, as that user would; false when it could not.
bool MakeBlockAs(const std::string& name, uid_t uid) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(1);
    const int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    _exit(fd >= 0 && ftruncate(fd, static_cast<off_t>(SharedMemory::kSize)) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SharedMemory, AnOpenerWritesOnlyItsOwnBlockOrThatOfTheUserWhoAskedForElevation) {
  if (geteuid() != 0) GTEST_SKIP() << "a block of another user needs root to make";
  constexpr uid_t kNobody = 65534;
  const std::string name = UniqueName("foreign");
  ASSERT_TRUE(MakeBlockAs(name, kNobody));
  struct Case {
    const char* pkexec_uid;
    bool opened;
  };
  const Case cases[] = {{nullptr, false}, {"1", false}, {"65534x", false}, {"65534", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pkexec_uid ? c.pkexec_uid : "no PKEXEC_UID");
    if (c.pkexec_uid) {
      setenv("PKEXEC_UID", c.pkexec_uid, 1);
    } else {
      unsetenv("PKEXEC_UID");
    }
    int error = 0;
    auto opened = SharedMemory::Open(name, &error);
    EXPECT_EQ(opened != nullptr, c.opened);
    if (!c.opened) {
      EXPECT_EQ(error, EPERM);
    }
  }
  unsetenv("PKEXEC_UID");
  shm_unlink(("/" + name).c_str());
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
