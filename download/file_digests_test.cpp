/*
 * Writes known content to temporary files and compares each digest with util::Md5Hex of the same
 * bytes in memory, for sizes around the piece boundary. Also checks that a missing file or a
 * folder gives nullopt from every function.
 */
#include "download/file_digests.h"

#include <gtest/gtest.h>

#include "download/download_types.h"
#include "tests/support/sandbox.h"
#include "util/md5.h"

namespace download {
namespace {

std::string Content(std::size_t size) {
  std::string data(size, '\0');
  // The content is deterministic, so the expected digests are taken from exactly the bytes the
  // file holds.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 2654435761u) >> 24);
  return data;
}

TEST(FileDigests, WholeFileAndOneDigestPerMebibyte) {
  testing_support::TempDir dir;
  struct Case {
    std::size_t size;
    std::size_t pieces;
  } cases[] = {{0, 0}, {1, 1}, {1048576, 1}, {1048577, 2}, {3 * 1048576 + 100, 4}};
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/f" + std::to_string(c.size);
    const std::string data = Content(c.size);
    testing_support::WriteFileText(path, data);
    EXPECT_EQ(WholeFileDigest(path), util::Md5Hex(data)) << c.size;
    const auto pieces = PieceDigests(path);
    ASSERT_TRUE(pieces.has_value());
    ASSERT_EQ(pieces->size(), c.pieces) << c.size;
    for (std::size_t k = 0; k < c.pieces; ++k) {
      // substr stops at the end of the data, so the expected last piece is short just as the
      // file's is.
      EXPECT_EQ((*pieces)[k], util::Md5Hex(data.substr(k * kPieceSize, kPieceSize))) << c.size << " " << k;
      // One piece alone gives the same digest.
      EXPECT_EQ(PieceDigestAt(path, k), (*pieces)[k]) << c.size << " " << k;
    }
  }
}

TEST(FileDigests, AFileThatCannotBeReadHasNoDigest) {
  testing_support::TempDir dir;
  // A missing file fails at the open, before any read.
  EXPECT_EQ(WholeFileDigest(dir.path() + "/missing"), std::nullopt);
  EXPECT_EQ(PieceDigests(dir.path() + "/missing"), std::nullopt);
  // A folder opens but cannot be read.
  EXPECT_EQ(WholeFileDigest(dir.path()), std::nullopt);
  EXPECT_EQ(PieceDigests(dir.path()), std::nullopt);
  EXPECT_EQ(PieceDigestAt(dir.path() + "/missing", 0), std::nullopt);
  EXPECT_EQ(PieceDigestAt(dir.path(), 0), std::nullopt);
}

}  // namespace
}  // namespace download
