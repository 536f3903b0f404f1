#include "download/repair_queue.h"

#include <gtest/gtest.h>

#include "download/download_types.h"

namespace download {
namespace {

const std::string kA = "http://a:1/download/d/f";
const std::string kB = "http://b:2/download/d/f";

TEST(RepairQueueThreads, BlameConvictsALoneWriterAndSuspectsSeveral) {
  RepairQueue queue;
  queue.Reset(3 * kPieceSize + 10);
  queue.Wrote(0, kPieceSize, kA);                  // piece 0: a alone
  queue.Wrote(kPieceSize, kPieceSize / 2, kA);     // piece 1: a and b
  queue.Wrote(kPieceSize + kPieceSize / 2, kPieceSize, kB);  // ... and the first half of piece 2
  queue.Blame(0);
  queue.Blame(1);
  EXPECT_EQ(queue.Convicted(0), std::set<std::string>({kA}));
  EXPECT_TRUE(queue.Suspects(0).empty());
  EXPECT_TRUE(queue.Convicted(1).empty());
  EXPECT_EQ(queue.Suspects(1), std::set<std::string>({kA, kB}));
  // a is convicted for piece 0 already: the likelier culprit of the two.
  EXPECT_EQ(queue.SuspectsWithConvictions(1), (std::map<std::string, std::size_t>{{kA, 1}, {kB, 0}}));
  // Fetched again from b alone and still wrong: b is convicted, and no longer merely suspect.
  queue.Emptied(1);
  queue.Wrote(kPieceSize, kPieceSize, kB);
  queue.Blame(1);
  EXPECT_EQ(queue.Convicted(1), std::set<std::string>({kB}));
  EXPECT_EQ(queue.Suspects(1), std::set<std::string>());
  EXPECT_EQ(queue.ConvictedWithin(0, 2 * kPieceSize), std::set<std::string>({kA, kB}));
  EXPECT_EQ(queue.ConvictedWithin(2 * kPieceSize, 3 * kPieceSize), std::set<std::string>());
  // Out of range asks nothing of anyone.
  EXPECT_TRUE(queue.Convicted(99).empty());
}

TEST(RepairQueueThreads, PiecesWaitOnceInOrder) {
  RepairQueue queue;
  queue.Reset(4 * kPieceSize);
  queue.Push(2);
  queue.Push(0);
  queue.Push(2);
  EXPECT_EQ(queue.Waiting(), 2u);
  EXPECT_EQ(queue.Pop(), std::optional<std::size_t>(2));
  EXPECT_EQ(queue.Pop(), std::optional<std::size_t>(0));
  EXPECT_EQ(queue.Pop(), std::nullopt);
}

}  // namespace
}  // namespace download
