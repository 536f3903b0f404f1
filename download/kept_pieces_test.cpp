#include "download/kept_pieces.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "download/download_types.h"
#include "download/file_digests.h"
#include "tests/support/sandbox.h"
#include "util/md5.h"

namespace download {
namespace {

constexpr std::uint64_t kHalf = kPieceSize / 2;

std::string Content(std::size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(((i + seed) * 2654435761u) >> 24 | 1);
  return data;
}

// A sparse file of `size` bytes holding only the given spans; the rest is holes.
void WriteSparse(const std::string& path, std::uint64_t size,
                 const std::vector<std::pair<std::uint64_t, std::string>>& spans) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  for (const auto& [offset, bytes] : spans) {
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }
  ASSERT_EQ(::close(fd), 0);
}

// Whether the folder's file system reports holes (tmpfs and ext4 do); the answers are the same
// either way, only what is read differs.
bool ReportsHoles(const std::string& folder) {
  const std::string path = folder + "/probe";
  WriteSparse(path, 4 * kPieceSize, {{3 * kPieceSize, "x"}});
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const off_t data = ::lseek(fd, 0, SEEK_DATA);
  ::close(fd);
  ::unlink(path.c_str());
  return data > 0;
}

std::vector<std::string> DigestsOf(const std::string& file) {
  std::vector<std::string> digests;
  for (std::size_t first = 0; first < file.size(); first += kPieceSize) {
    digests.push_back(util::Md5Hex(file.substr(first, kPieceSize)));
  }
  return digests;
}

// The complete file the descriptor describes, and what a killed download left of it.
TEST(KeptPieces, HolesAreZerosWithoutBeingRead) {
  testing_support::TempDir dir;
  const bool holes = ReportsHoles(dir.path());
  // Pieces of the complete file: 2 and 5 and the short last piece (8) are all zeros, 4 is
  // half zeros; the others are not.
  const std::uint64_t size = 8 * kPieceSize + 1000;
  std::string complete = Content(size, 7);
  complete.replace(2 * kPieceSize, kPieceSize, kPieceSize, '\0');
  complete.replace(4 * kPieceSize + kHalf, kHalf, kHalf, '\0');
  complete.replace(5 * kPieceSize, kPieceSize, kPieceSize, '\0');
  complete.replace(8 * kPieceSize, 1000, 1000, '\0');
  const auto piece = [&](std::size_t k) { return complete.substr(k * kPieceSize, kPieceSize); };
  const auto half = [&](std::size_t k) { return complete.substr(k * kPieceSize, kHalf); };

  struct Case {
    std::size_t piece;
    bool present;
    const char* what;
  } cases[] = {
      {0, true, "data, right"},
      {1, false, "in a hole, the piece is not zeros"},
      {2, true, "in a hole, the piece is zeros: the zero digest, nothing read"},
      {3, false, "first half written, second half a hole, the piece is not zeros there"},
      {4, true, "first half written, second half a hole that the piece has as zeros"},
      {5, true, "data written as zeros"},
      {6, false, "data, wrong"},
      {7, false, "in a hole, the piece is not zeros"},
      {8, true, "the short last piece in a hole, the piece is zeros"},
  };
  std::string wrong = piece(6);
  wrong[12345] ^= 0x40;
  const std::string path = dir.path() + "/Quillar.exe";
  WriteSparse(path, size,
              {{0, piece(0)}, {3 * kPieceSize, half(3)}, {4 * kPieceSize, half(4)}, {5 * kPieceSize, piece(5)},
               {6 * kPieceSize, wrong}});
  const auto cancelled = [] { return false; };
  const auto kept = FindKeptPieces(path, size, DigestsOf(complete), cancelled);
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->present.size(), std::size(cases));
  // The same answer as hashing every piece as it reads.
  const auto read_all = PieceDigests(path);
  ASSERT_TRUE(read_all.has_value());
  for (const Case& c : cases) {
    EXPECT_EQ(kept->present[c.piece], c.present) << c.piece << ": " << c.what;
    EXPECT_EQ(kept->present[c.piece], (*read_all)[c.piece] == DigestsOf(complete)[c.piece]) << c.piece;
  }
  if (holes) {
    // Pieces 1, 2, 7 and 8 are decided without a read; of 3 and 4 only the written halves are read.
    EXPECT_EQ(kept->hole_pieces, 4u);
    EXPECT_EQ(kept->bytes_read, 4 * kPieceSize);
  } else {
    EXPECT_EQ(kept->bytes_read, size);
  }
}

TEST(KeptPieces, PiecesPastTheEndOnDiskAreMissing) {
  testing_support::TempDir dir;
  const std::uint64_t size = 3 * kPieceSize;
  const std::string complete = Content(size, 3);
  const std::string path = dir.path() + "/Quillar.exe";
  // The file ends in the middle of piece 1: piece 0 is there, 1 is cut, 2 is not there at all.
  testing_support::WriteFileText(path, complete.substr(0, kPieceSize + 10));
  const auto cancelled = [] { return false; };
  const auto kept = FindKeptPieces(path, size, DigestsOf(complete), cancelled);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->present, (std::vector<bool>{true, false, false}));
}

// Many data pieces: both hashing threads take pieces (ThreadSanitizer watches them share the
// work); every piece is judged once and right.
TEST(KeptPieces, ManyDataPiecesHashedOnTwoThreads) {
  testing_support::TempDir dir;
  const std::uint64_t size = 24 * kPieceSize + 77;
  const std::string complete = Content(size, 11);
  std::string on_disk = complete;
  for (std::size_t k : {3u, 10u, 17u, 24u}) on_disk[k * kPieceSize + 5] ^= 1;
  const std::string path = dir.path() + "/Quillar.exe";
  testing_support::WriteFileText(path, on_disk);
  const auto cancelled = [] { return false; };
  const auto kept = FindKeptPieces(path, size, DigestsOf(complete), cancelled);
  ASSERT_TRUE(kept.has_value());
  for (std::size_t k = 0; k < kept->present.size(); ++k) {
    EXPECT_EQ(kept->present[k], k != 3 && k != 10 && k != 17 && k != 24) << k;
  }
  EXPECT_EQ(kept->bytes_read, size);
}

TEST(KeptPieces, NoAnswerForAFileThatCannotBeReadOrACancel) {
  testing_support::TempDir dir;
  const std::string complete = Content(2 * kPieceSize, 5);
  const auto running = [] { return false; };
  EXPECT_EQ(FindKeptPieces(dir.path() + "/missing", complete.size(), DigestsOf(complete), running), std::nullopt);
  EXPECT_EQ(FindKeptPieces(dir.path(), complete.size(), DigestsOf(complete), running), std::nullopt);
  const std::string path = dir.path() + "/Quillar.exe";
  testing_support::WriteFileText(path, complete);
  const auto cancelled = [] { return true; };
  EXPECT_EQ(FindKeptPieces(path, complete.size(), DigestsOf(complete), cancelled), std::nullopt);
}

}  // namespace
}  // namespace download
