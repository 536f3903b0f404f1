// The end of a download on a bad network: repairs from healthy mirrors, repairs that wait their
// turn, pieces fetched again while the rest still downloads, and the slow tail that an idle
// mirror fetches as well.
#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/integration/download/download_harness.h"

namespace integration {
namespace {

using namespace download;

constexpr std::uint64_t kPiece = 1048576;

class DownloadTailTest : public DownloadTest {
 protected:
  // The ids of the repair ranges, from the log.
  std::vector<std::int32_t> RepairIds() {
    std::vector<std::int32_t> ids;
    for (const auto& line : log_.Lines()) {
      long long first = 0, last = 0;
      int id = -1;
      if (std::sscanf(line.c_str(), "Download_RepairData : GetBestURL Info, start(%lld), end(%lld), ID(%d)", &first,
                      &last, &id) == 3) {
        ids.push_back(id);
      }
    }
    return ids;
  }
  std::size_t LineIndex(const std::string& text) {
    const auto lines = log_.Lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(text) != std::string::npos) return i;
    }
    return lines.size();
  }
};

TEST_F(DownloadTailTest, RepairsComeFromHealthyMirrorsWhoseRangesWereSplit) {
  // A fast mirror inverting every byte, a slow healthy one whose ranges the dispatcher splits
  // (the halves going to the fast mirror) until they end at their shortened ends together.
  const std::size_t inverting =
      AddMirror("127.0.0.21", {.rate = 20000000, .corrupt = std::make_pair(0ull, 64 * kPiece)});
  const std::size_t healthy = AddMirror("127.0.0.22", {.rate = 250000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  settings_.dispatch_period_ms = 1000;
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(downloader().GetStatus(), kStatusSucceeded);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  EXPECT_TRUE(log_.Contains("Split item"));
  // The healthy mirror's shortened ranges ended as successes and served the repairs.
  const auto ids = RepairIds();
  ASSERT_FALSE(ids.empty());
  const auto items = Progress().items;
  for (const std::int32_t id : ids) EXPECT_EQ(items.at(id).url, Url(healthy)) << id;
  for (const auto& [id, item] : items) {
    if (item.url == Url(healthy) && item.result == 23) {
      EXPECT_EQ(item.state, E_Status_Succeed) << id;
    }
  }
  EXPECT_FALSE(log_.Contains("GetBestURL error"));
  (void)inverting;
}

TEST_F(DownloadTailTest, RepairsWaitTheirTurnAndSpreadOverTheHealthyMirrors) {
  // A third of a 36 MiB file comes from a mirror inverting every byte: about twelve damaged
  // pieces, for a download of six connections.
  Serve(36 * kPiece);
  const std::size_t inverting =
      AddMirror("127.0.0.21", {.rate = 40000000, .corrupt = std::make_pair(0ull, 64 * kPiece)});
  const std::size_t first = AddMirror("127.0.0.22", {.rate = 8000000});
  const std::size_t second = AddMirror("127.0.0.23", {.rate = 8000000});
  // Every byte of the inverting mirror's ranges comes from it.
  KeepRangesOnTheirMirrors();
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  const auto ids = RepairIds();
  ASSERT_GT(ids.size(), 6u);
  const auto items = Progress().items;
  // A repair starts when another has ended: at no moment do more than six run.
  std::size_t most = 0;
  std::map<std::string, std::size_t> per_mirror;
  for (const std::int32_t id : ids) {
    const auto& repair = items.at(id);
    ++per_mirror[repair.url];
    std::size_t running = 0;
    for (const std::int32_t other : ids) {
      const auto& item = items.at(other);
      if (item.start_tick <= repair.start_tick && repair.start_tick < item.end_tick) ++running;
    }
    most = std::max(most, running);
  }
  EXPECT_LE(most, 6u);
  EXPECT_EQ(per_mirror.count(Url(inverting)), 0u);
  EXPECT_GE(per_mirror[Url(first)], 1u);
  EXPECT_GE(per_mirror[Url(second)], 1u);
}

TEST_F(DownloadTailTest, APieceIsFetchedAgainWhileTheRestStillDownloads) {
  // The first piece of a slow range is damaged: it is found and fetched again long before the
  // range ends.
  Serve(8 * kPiece);
  AddMirror("127.0.0.21", {.rate = 2000000, .corrupt = std::make_pair(100ull, 200ull)});
  const std::size_t healthy = AddMirror("127.0.0.22", {.rate = 40000000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  settings_.split_threshold = 1ull << 40;
  settings_.endgame = false;
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  const std::size_t found = LineIndex("Download_PieceCheck : piece (0) differs while downloading");
  const std::size_t range_end = LineIndex("Download_Internal Finish (0)");
  ASSERT_LT(found, log_.Lines().size());
  EXPECT_LT(found, range_end);
  EXPECT_LT(LineIndex("Download_RepairData : GetBestURL Info, start(0), end(1048575)"), range_end);
  EXPECT_EQ(downloader().GetRepairUrl(), Url(healthy));
  // The check after the last transfer still has the last word, and found every piece right.
  EXPECT_TRUE(log_.Contains("Download_CheckHash : 8 pieces verified while downloading."));
  settings_.endgame = true;
}

TEST_F(DownloadTailTest, ProgressNeverCountsTheBytesOfAPieceWaitingForItsRepair) {
  // The first piece of a slow range is damaged and fetched again: its bytes leave the count when
  // it is emptied, so the count reaches the file's size exactly once, with the last byte written.
  Serve(8 * kPiece);
  AddMirror("127.0.0.21", {.rate = 2000000, .corrupt = std::make_pair(100ull, 200ull)});
  AddMirror("127.0.0.22", {.rate = 40000000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  settings_.split_threshold = 1ull << 40;
  settings_.endgame = false;
  NewDownloader();
  std::mutex lock;
  std::vector<std::int32_t> counts;
  const DownloaderCallback forward = recorder_.Callback();
  downloader().SetCallback([&, forward](std::int32_t code, std::int32_t a, std::intptr_t b) {
    if (code == kCallbackProgress) {
      std::lock_guard<std::mutex> guard(lock);
      counts.push_back(a);
    }
    return forward(code, a, b);
  });
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  ASSERT_TRUE(log_.Contains("Download_PieceCheck : piece (0) differs while downloading"));
  std::lock_guard<std::mutex> guard(lock);
  const auto size = static_cast<std::int32_t>(file_.content.size());
  ASSERT_FALSE(counts.empty());
  EXPECT_EQ(std::count(counts.begin(), counts.end(), size), 1);
  EXPECT_EQ(counts.back(), size);
  // The damaged piece's bytes went back once it was emptied.
  EXPECT_TRUE(std::adjacent_find(counts.begin(), counts.end(), std::greater<>()) != counts.end());
  EXPECT_EQ(Progress().bytes_written, file_.content.size());
  settings_.endgame = true;
}

TEST_F(DownloadTailTest, ASlowInnocentMirrorHoldsNeitherARepairNorTheEndgameUp) {
  // Two fast mirrors, the first corrupting 11 bytes where its first range meets the second's
  // (the piece there has two writers: both are suspects), and an innocent one at 20 kB/s, for
  // which a 1 MiB repair would take 52 s.
  Serve(6 * kPiece + 6000);
  const std::uint64_t boundary = (6 * kPiece + 6000) / 6;
  AddMirror("127.0.0.21", {.rate = 20000000, .corrupt = std::make_pair(boundary - 6, boundary + 4)});
  AddMirror("127.0.0.22", {.rate = 20000000});
  const std::size_t slow = AddMirror("127.0.0.23", {.rate = 20000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  pinger_->Set("127.0.0.23", 3);
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  ASSERT_EQ(recorder_.WaitForOutcome(std::chrono::seconds(30)), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  ASSERT_FALSE(RepairIds().empty());
  // No repair went to the slow mirror.
  for (const auto& line : log_.Lines()) {
    if (line.find("Download_RepairData : GetBestURL Info") == std::string::npos) continue;
    EXPECT_EQ(line.find("127.0.0.23"), std::string::npos) << line;
  }
  (void)slow;
}

TEST_F(DownloadTailTest, ARangeThatStoppedSendingGetsACopyInsteadOfBeingSplit) {
  // The third mirror stops sending after 100000 bytes of each answer; the others need about
  // 3.5 s for their ranges, so no slot is free for a split before the stalled ranges have been
  // silent for a whole window. The stall rule is kept out of the way.
  Serve(4 * kPiece + 1000);
  AddMirror("127.0.0.21", {.rate = 200000});
  AddMirror("127.0.0.22", {.rate = 200000});
  AddMirror("127.0.0.23", {.stall_after = 100000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  pinger_->Set("127.0.0.23", 3);
  settings_.stall_limit_ms = 60000;
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  ASSERT_EQ(recorder_.WaitForOutcome(std::chrono::seconds(30)), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  // Ranges 2 and 5 are the stalled mirror's: each got a copy, neither was halved.
  for (const int id : {2, 5}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(log_.Contains("Download_Endgame: Item (" + std::to_string(id) + ") is slow at pos ("));
    EXPECT_FALSE(log_.Contains("Download_Dispatch: Split item (" + std::to_string(id) + ")"));
  }
  EXPECT_FALSE(log_.Contains("timeout at pos"));
}

TEST_F(DownloadTailTest, AnIdleMirrorFetchesTheRestOfASlowRangeAsWell) {
  // One mirror sends 2000 bytes a second: once its ranges cannot be split any more, their rests
  // would take half a minute.
  const std::size_t fast = AddMirror("127.0.0.21", {.rate = 20000000});
  const std::size_t slow = AddMirror("127.0.0.22", {.rate = 2000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  // Bounded well below the slow mirror's own time for what it had left.
  ASSERT_EQ(recorder_.WaitForOutcome(std::chrono::seconds(20)), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  EXPECT_TRUE(log_.Contains("Download_Endgame: Item ("));
  EXPECT_GE(log_.CountContaining("takes over from item"), 1u);
  const auto progress = Progress();
  // No byte written twice: the piece ledger vouched for every piece, and the count is exact.
  EXPECT_EQ(progress.bytes_written, file_.content.size());
  EXPECT_TRUE(log_.Contains("Download_CheckHash : 5 pieces verified while downloading."));
  for (const auto& [id, item] : progress.items) {
    if (item.url != Url(slow)) continue;
    // Each slow range was cut where its copy took over, or finished first.
    EXPECT_TRUE(item.state == E_Status_StopByDispatch || item.state == E_Status_Succeed) << id;
    EXPECT_EQ(item.position, item.end + 1) << id;
  }
  (void)fast;
}

}  // namespace
}  // namespace integration
