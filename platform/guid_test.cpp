/*
 * Checks 64 fresh GUIDs for version 4 and variant bits 10, and that nearly all of their data1
 * values differ.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Guid, IsRandomVersionFour) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    const Guid g = CreateGuid();
    EXPECT_EQ(g.data3 >> 12, 4);
    EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
    seen.insert(g.data1);
  }
  EXPECT_GT(seen.size(), 60u);
}

}  // namespace
}  // namespace platform
