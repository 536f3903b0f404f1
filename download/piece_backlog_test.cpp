#include "download/piece_backlog.h"

#include <gtest/gtest.h>

#include "download/download_types.h"
#include "download/file_digests.h"
#include "tests/support/sandbox.h"
#include "util/md5.h"

namespace download {
namespace {

// Each piece of the backlog is hashed once, by one of the two threads, and lands at its own
// place in the answer; a piece that cannot be read has no digest.
TEST(PieceBacklog, EveryPieceItsOwnDigest) {
  testing_support::TempDir dir;
  std::string data(9 * kPieceSize + 4321, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 24);
  const std::string path = dir.path() + "/Quillar.exe";
  testing_support::WriteFileText(path, data);
  const std::vector<std::size_t> backlog = {7, 0, 9, 3, 4, 1, 8};
  const auto digests = HashPieceBacklog(path, backlog);
  ASSERT_EQ(digests.size(), backlog.size());
  for (std::size_t i = 0; i < backlog.size(); ++i) {
    EXPECT_EQ(digests[i], util::Md5Hex(data.substr(backlog[i] * kPieceSize, kPieceSize))) << backlog[i];
  }
  EXPECT_TRUE(HashPieceBacklog(path, {}).empty());
  const auto one = HashPieceBacklog(path, {2});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], PieceDigestAt(path, 2));
  const auto unreadable = HashPieceBacklog(dir.path() + "/missing", {0, 1});
  EXPECT_EQ(unreadable, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace download
