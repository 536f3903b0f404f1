/*
 * Builds fake sysfs net folders in a temporary directory and checks that ListNetworkAdaptersIn
 * keeps only usable adapters, orders them by ifindex, and takes physical from the device folder. A
 * second test tells a missing folder, which gives nullopt, apart from an empty one, which gives an
 * empty list.
 */
#include "platform/network_adapters.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

// One interface folder as the kernel lays it out under /sys/class/net.
void AddInterface(const std::string& root, const std::string& name, int index, const std::string& address, int type,
                  unsigned flags, bool device) {
  const std::string dir = root + "/" + name;
  WriteFileText(dir + "/ifindex", std::to_string(index) + "\n");
  WriteFileText(dir + "/address", address + "\n");
  WriteFileText(dir + "/type", std::to_string(type) + "\n");
  char hex[16];
  // Flags are written in hex with a 0x prefix, as the kernel writes them, so the reader's base
  // detection is exercised.
  std::snprintf(hex, sizeof(hex), "0x%x\n", flags);
  WriteFileText(dir + "/flags", hex);
  if (device) std::filesystem::create_directories(dir + "/device");
}

TEST(NetworkAdapters, ListsUsableAdaptersInInterfaceIndexOrder) {
  TempDir sys;
  // Of the seven interfaces, lo drops out by its loopback type, tun0 by its empty address, dummy0
  // by its zero address and ib0 by its 20-byte address. That leaves enp3s0 (index 2), wlp2s0 (3)
  // and docker0 (5), in that order.
  AddInterface(sys.path(), "wlp2s0", 3, "8c:16:45:aa:bb:cc", 1, 0x1003, true);
  AddInterface(sys.path(), "lo", 1, "00:00:00:00:00:00", 772, 0x9, false);
  AddInterface(sys.path(), "enp3s0", 2, "00:1A:2B:3C:4D:5E", 1, 0x1003, true);
  AddInterface(sys.path(), "docker0", 5, "02:42:ac:11:00:02", 1, 0x1003, false);
  AddInterface(sys.path(), "tun0", 4, "", 65534, 0x1091, false);
  AddInterface(sys.path(), "dummy0", 6, "00:00:00:00:00:00", 1, 0x83, false);
  AddInterface(sys.path(), "ib0", 7, "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:0b:0c", 32, 0x1003, true);

  const auto adapters = ListNetworkAdaptersIn(sys.path());
  ASSERT_TRUE(adapters.has_value());
  ASSERT_EQ(adapters->size(), 3u);
  EXPECT_EQ((*adapters)[0].name, "enp3s0");
  // enp3s0's address is written in uppercase and must parse to the same bytes as lowercase.
  EXPECT_EQ((*adapters)[0].address, (std::array<std::uint8_t, 6>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
  EXPECT_TRUE((*adapters)[0].physical);
  EXPECT_EQ((*adapters)[1].name, "wlp2s0");
  EXPECT_TRUE((*adapters)[1].physical);
  EXPECT_EQ((*adapters)[2].name, "docker0");
  // docker0 has no device folder, so it is listed but not physical.
  EXPECT_FALSE((*adapters)[2].physical);
}

TEST(NetworkAdapters, AnUnreadableClassFolderIsAFailureNotAnEmptyList) {
  TempDir sys;
  // A folder that cannot be opened is a failure, not an empty list.
  EXPECT_FALSE(ListNetworkAdaptersIn(sys.path() + "/missing").has_value());
  const auto empty = ListNetworkAdaptersIn(sys.path());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace platform
