#include "download/piece_ledger.h"

#include <gtest/gtest.h>

#include "download/download_types.h"

namespace download {
namespace {

std::vector<std::size_t> TakeAll(PieceLedger& ledger) {
  std::vector<std::size_t> pieces;
  while (const auto piece = ledger.TakeFull()) pieces.push_back(piece->piece);
  return pieces;
}

TEST(PieceLedgerTest, PiecesBecomeFullOnceWhateverTheWritesLookLike) {
  PieceLedger ledger;
  ledger.Reset(2 * kPieceSize + 10);  // two whole pieces and a last one of 10 bytes
  ASSERT_EQ(ledger.PieceCount(), 3u);

  // One write across the boundary between piece 0 and piece 1, then the rest of piece 0.
  ledger.Written(100, kPieceSize);
  EXPECT_TRUE(TakeAll(ledger).empty());
  ledger.Written(0, 100);
  EXPECT_EQ(TakeAll(ledger), std::vector<std::size_t>{0});
  // The last short piece, written before piece 1 is complete, in two blocks.
  ledger.Written(2 * kPieceSize, 4);
  ledger.Written(2 * kPieceSize + 4, 6);
  EXPECT_EQ(TakeAll(ledger), std::vector<std::size_t>{2});
  EXPECT_FALSE(ledger.AllFull());
  ledger.Written(kPieceSize + 100, kPieceSize - 100);
  EXPECT_EQ(TakeAll(ledger), std::vector<std::size_t>{1});
  EXPECT_TRUE(ledger.AllFull());
  EXPECT_TRUE(ledger.Trusted());

  // Only a digest marks a piece as hashed.
  EXPECT_EQ(ledger.FullWithoutDigest(), (std::vector<std::size_t>{0, 1, 2}));
  ledger.StoreDigest(ledger.Current(1), "D1");
  EXPECT_EQ(ledger.FullWithoutDigest(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(ledger.Digests()[1], "D1");
}

TEST(PieceLedgerTest, BytesWrittenTwiceOrOutsideTheFileEndTheTrust) {
  struct Case {
    const char* what;
    std::int64_t offset;
    std::uint64_t length;
  } cases[] = {
      {"a piece written twice", 0, 20},
      {"past the end", static_cast<std::int64_t>(kPieceSize), 21},
      {"before the start", -1, 2},
  };
  for (const auto& c : cases) {
    PieceLedger ledger;
    ledger.Reset(kPieceSize + 20);
    ledger.Written(0, kPieceSize);
    EXPECT_TRUE(ledger.Trusted()) << c.what;
    ledger.Written(c.offset, c.length);
    EXPECT_FALSE(ledger.Trusted()) << c.what;
    ledger.Reset(kPieceSize + 20);
    EXPECT_TRUE(ledger.Trusted()) << c.what;
  }
}

TEST(PieceLedgerTest, ARepairedPieceFillsUpAgainInsteadOfOverfilling) {
  PieceLedger ledger;
  ledger.Reset(2 * kPieceSize);
  ledger.Written(0, 2 * kPieceSize);
  EXPECT_EQ(TakeAll(ledger), (std::vector<std::size_t>{0, 1}));
  ledger.StoreDigest(ledger.Current(0), "D0");
  ledger.StoreDigest(ledger.Current(1), "WRONG");

  // The piece thread may be reading piece 1 while the repair empties it.
  const auto being_read = ledger.Current(1);
  ledger.Rearm(1);
  ledger.StoreDigest(being_read, "WRONG");
  EXPECT_EQ(ledger.Digests()[1], "") << "a digest of the bytes before the repair";
  EXPECT_FALSE(ledger.AllFull());
  EXPECT_EQ(ledger.Digests()[0], "D0");
  ledger.Written(kPieceSize, kPieceSize);
  EXPECT_EQ(TakeAll(ledger), std::vector<std::size_t>{1});
  EXPECT_TRUE(ledger.AllFull());
  EXPECT_TRUE(ledger.Trusted());
  ledger.StoreDigest(ledger.Current(1), "D1");
  EXPECT_EQ(ledger.Digests()[1], "D1");
  // Without the rearm the same bytes would have overfilled the piece.
  ledger.Written(kPieceSize, 1);
  EXPECT_FALSE(ledger.Trusted());
}

TEST(PieceLedgerTest, AnEmptyFileHasNoPieces) {
  PieceLedger ledger;
  ledger.Reset(0);
  EXPECT_EQ(ledger.PieceCount(), 0u);
  EXPECT_TRUE(ledger.AllFull());
  EXPECT_FALSE(ledger.TakeFull());
}

}  // namespace
}  // namespace download
