// The transfer and its dispatcher against faulty mirrors on loopback: splitting, retrying,
// replacing stalled ranges, verifying, repairing, stopping.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <future>
#include <thread>

#include "tests/integration/download/download_harness.h"

namespace integration {
namespace {

using namespace download;

constexpr std::uint64_t kPiece = 1048576;

class DownloadDispatchTest : public DownloadTest {
 protected:
  // Ranges of the finished download fetched from the URL.
  std::vector<DownloadItem> RangesOn(const std::string& url) {
    std::vector<DownloadItem> ranges;
    for (const auto& [id, item] : Progress().items) {
      if (item.url == url) ranges.push_back(item);
    }
    return ranges;
  }

  // The Range headers a mirror received.
  std::vector<std::string> RangesAsked(std::size_t mirror) {
    std::vector<std::string> ranges;
    for (const auto& request : server_->Requests(mirror)) {
      if (request.method == "GET" && request.path.rfind("/download/", 0) == 0) ranges.push_back(request.range);
    }
    return ranges;
  }

  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
};

TEST_F(DownloadDispatchTest, AFreeSlotSplitsTheLargestRunningRangeInHalves) {
  const std::size_t fast = AddMirror("127.0.0.21", {.rate = 16000000});
  const std::size_t slow = AddMirror("127.0.0.22", {.rate = 1500000});
  pinger_->Set("127.0.0.21", 1);
  pinger_->Set("127.0.0.22", 2);
  ASSERT_EQ(Run(Spec()), kCallbackFinished);

  // "Found large download item (big) with remain size (left) bytes" then "Split item (big)
  // original range (start-end), to (start-first_end) and new (new_start-new_end)".
  int found_id = -1;
  long long left = 0;
  int split_id = -1;
  long long start = 0, end = 0, to_start = 0, to_end = 0, new_start = 0, new_end = 0;
  for (const auto& line : log_.Lines()) {
    if (found_id < 0) {
      std::sscanf(line.c_str(), "Download_Dispatch: Found large download item (%d) with remain size (%lld)", &found_id,
                  &left);
    }
    if (split_id < 0 &&
        std::sscanf(line.c_str(),
                    "Download_Dispatch: Split item (%d) original range (%lld-%lld), to (%lld-%lld) and new (%lld-%lld)",
                    &split_id, &start, &end, &to_start, &to_end, &new_start, &new_end) != 7) {
      split_id = -1;
    }
  }
  ASSERT_GE(split_id, 0) << "no split happened";
  EXPECT_EQ(split_id, found_id);
  // The split range is one of the slow mirror's, its first half rounded up stays with it.
  const auto items = Progress().items;
  EXPECT_EQ(items.at(split_id).url, Url(slow));
  const long long position = end - left;
  EXPECT_EQ(new_start, position + (left + 1) / 2);
  EXPECT_EQ(to_end, new_start - 1);
  EXPECT_EQ(new_end, end);
  EXPECT_LE(items.at(split_id).end, to_end);  // a later split may have shortened it again
  // The new range went to the other, faster mirror.
  bool found_new = false;
  for (const auto& [id, item] : items) {
    if (item.start == new_start && item.end == new_end && id > split_id) {
      found_new = true;
      EXPECT_EQ(item.url, Url(fast));
    }
  }
  EXPECT_TRUE(found_new);
}

TEST_F(DownloadDispatchTest, AFailedRangeMovesToAnotherMirror) {
  const std::size_t dropping = AddMirror("127.0.0.21", {.drop_after = 300000});
  AddMirror("127.0.0.22", {.rate = 20000000});
  AddMirror("127.0.0.23", {.rate = 20000000});
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(downloader().GetError(), NoError);
  for (const auto& item : RangesOn(Url(dropping))) {
    EXPECT_EQ(item.result, 18) << item.id;  // closed early: a partial file
    EXPECT_EQ(item.state, E_Status_StopByFail) << item.id;
    EXPECT_EQ(item.position, item.start + 300000);
  }
  EXPECT_TRUE(log_.Contains("Download_Dispatch: Retrying failed item"));
}

TEST_F(DownloadDispatchTest, WritesGoOnDuringThePauseBeforeANewRange) {
  AddMirror("127.0.0.21", {.drop_after = 300000});
  AddMirror("127.0.0.22", {.rate = 20000000});
  // During the dispatcher's pause another thread writes a block (the file's own first byte):
  // it needs the download lock, which the pause has released. Bounded: a lock held through the
  // pause shows as a write that has not happened after 5 s.
  std::atomic<bool> tried{false};
  std::atomic<bool> wrote{false};
  settings_.during_new_range_pause = [&] {
    if (tried.exchange(true)) return;
    auto write = std::async(std::launch::async, [&] { return engine().WriteData(file_.content.data(), 1, 0); });
    wrote = write.wait_for(std::chrono::seconds(5)) == std::future_status::ready && write.get() == 1;
  };
  NewDownloader();
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_TRUE(tried);
  EXPECT_TRUE(wrote) << "the write waited for the pause";
  settings_.during_new_range_pause = nullptr;
}

TEST_F(DownloadDispatchTest, AReplacementCopiesTheFailedRangeUntilItsTransferStarts) {
  // A downloader whose new ranges never start: the copies stay as they were made.
  class CopiesNeverStart : public DownloaderCurl {
   public:
    explicit CopiesNeverStart(const DownloaderSettings& settings) : DownloaderCurl(settings) {}
    HRESULT BeginDownloadItem(DownloadItem* item) override {
      return item->id < 4 ? DownloaderCurl::BeginDownloadItem(item) : core::E_FAIL;
    }
  };
  const std::size_t dropping = AddMirror("127.0.0.21", {.drop_after = 300000});
  const std::size_t good = AddMirror("127.0.0.22", {.rate = 2000000});
  auto engine = std::make_shared<CopiesNeverStart>(settings_);
  engine->SetCallback(recorder_.Callback());
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(engine->StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  // The first replacement, once the failed range it continues has been marked as replaced.
  DownloadProgress progress;
  const DownloadItem* failed = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    engine->GetProgress(progress);
    failed = nullptr;
    if (progress.items.count(4) == 0) return false;
    for (const auto& [id, item] : progress.items) {
      if (id < 4 && item.state == E_Status_StopByFail && item.position == progress.items.at(4).start) failed = &item;
    }
    return failed != nullptr;
  }));
  const DownloadItem copy = progress.items.at(4);
  EXPECT_EQ(failed->url, Url(dropping));
  EXPECT_EQ(copy.url, Url(good));
  EXPECT_EQ(copy.position, copy.start);
  EXPECT_EQ(copy.end, failed->end);
  EXPECT_EQ(copy.speed, 0u);
  EXPECT_EQ(copy.state, E_Status_Runing);
  EXPECT_EQ(copy.handle, nullptr);
  // What the copy keeps of the failed range until a transfer of its own replaces it.
  EXPECT_EQ(copy.result, 18);
  EXPECT_EQ(copy.result, failed->result);
  EXPECT_EQ(copy.thread, failed->thread);
  EXPECT_NE(copy.end_tick, 0u);
  EXPECT_EQ(copy.end_tick, failed->end_tick);
  engine->Shutdown();
  EXPECT_TRUE(WaitUntil([&] { return engine->ActiveThreadCount() == 0; }));
}

TEST_F(DownloadDispatchTest, AFailedRangeWithOneByteLeftGetsAOneByteReplacement) {
  // Four ranges of 1048826 bytes each; the dropping mirror's answers stop one byte short.
  const std::size_t dropping = AddMirror("127.0.0.21", {.drop_after = 1048825});
  const std::size_t good = AddMirror("127.0.0.22", {.rate = 20000000});
  pinger_->Set("127.0.0.22", 1);
  settings_.split_threshold = 1ull << 40;
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  const auto failed = RangesOn(Url(dropping));
  ASSERT_EQ(failed.size(), 2u);
  const auto asked = RangesAsked(good);
  for (const auto& item : failed) {
    EXPECT_EQ(item.position, item.end);
    const std::string one_byte = "bytes=" + std::to_string(item.end) + "-" + std::to_string(item.end);
    EXPECT_NE(std::find(asked.begin(), asked.end(), one_byte), asked.end()) << one_byte;
  }
}

TEST_F(DownloadDispatchTest, AFailedRangeWithoutAnotherMirrorEndsTheDownload) {
  // The other mirror never sends a byte, so no range elsewhere has a measured speed.
  const std::size_t dropping = AddMirror("127.0.0.21", {.drop_after = 700000});
  AddMirror("127.0.0.22", {.stall_after = 0});
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  EXPECT_EQ(downloader().GetError(), DispatchFailError);
  EXPECT_EQ(downloader().GetErrorName(), "DispatchFailError");
  EXPECT_EQ(downloader().GetFailedUrl(), Url(dropping));
  EXPECT_EQ(downloader().GetLastCurlError(), 18);
  const auto outcome = recorder_.Outcomes().at(0);
  EXPECT_EQ(outcome.b, static_cast<std::intptr_t>(file_.content.size()));
  EXPECT_GE(outcome.a, 700000);
  EXPECT_TRUE(log_.Contains("Download_Dispatch: Failed to get alternate URL for failed item"));
  EXPECT_TRUE(log_.Contains("Download_Dispatch link :(127.0.0.21:" + std::to_string(server_->Port(dropping)) + ")."));
  EXPECT_TRUE(log_.Contains("Download_Dispatch : CheckHash download failed."));
  EXPECT_FALSE(downloader().IsRunning());
}

TEST_F(DownloadDispatchTest, HttpErrorsAreNotWrittenIntoTheFile) {
  const std::size_t failing = AddMirror("127.0.0.21", {.status = 500, .status_spares_head = true});
  AddMirror("127.0.0.22", {.rate = 20000000});
  AddMirror("127.0.0.23", {.rate = 20000000});
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  const auto ranges = RangesOn(Url(failing));
  ASSERT_FALSE(ranges.empty());
  for (const auto& item : ranges) {
    EXPECT_EQ(item.result, 22) << item.id;  // CURLE_HTTP_RETURNED_ERROR
    EXPECT_EQ(item.position, item.start) << item.id;
  }
}

TEST_F(DownloadDispatchTest, AMirrorThatIgnoresRangesStillGivesAVerifiedFile) {
  const std::size_t ignoring = AddMirror("127.0.0.21", {.ignore_range = true});
  AddMirror("127.0.0.22", {.rate = 20000000});
  AddMirror("127.0.0.23", {.rate = 20000000});
  pinger_->Set("127.0.0.22", 1);
  pinger_->Set("127.0.0.23", 1);
  settings_.split_threshold = 1ull << 40;
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  const auto ranges = RangesOn(Url(ignoring));
  ASSERT_EQ(ranges.size(), 2u);
  // The first range starts at byte 0: the whole file's first bytes are its bytes, and it stops
  // itself after exactly end + 1 of them.
  EXPECT_EQ(ranges[0].start, 0);
  EXPECT_EQ(ranges[0].result, 23);
  EXPECT_EQ(ranges[0].position, ranges[0].end + 1);
  // The other starts later: its answer would land at the wrong offsets, so it is refused and
  // fetched elsewhere.
  EXPECT_EQ(ranges[1].result, 33);  // CURLE_RANGE_ERROR
  EXPECT_EQ(ranges[1].position, ranges[1].start);
  EXPECT_EQ(ranges[1].state, E_Status_StopByFail);
  EXPECT_TRUE(log_.Contains("answer 200 is not the range asked for"));
  EXPECT_TRUE(downloader().GetRepairUrl().empty());
}

TEST_F(DownloadDispatchTest, StalledRanges) {
  struct Case {
    const char* what;
    std::uint64_t stall_after;
    bool on_cdn;
    bool replaced;
  } cases[] = {
      {"half way", 100000, false, true},
      {"beyond 90 percent", 1000000, false, false},
      {"on the CDN mirror", 100000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    settings_.split_threshold = 1ull << 40;
    // The design's own stall rules, without the endgame copy that would fetch the rest too.
    settings_.endgame = false;
    // The transfer limit ends a stall the dispatcher leaves alone.
    settings_.transfer_timeout_s = 2;
    std::size_t stalling;
    if (c.on_cdn) {
      AddMirror("127.0.0.22", {.rate = 20000000});
      AddMirror("127.0.0.23", {.rate = 20000000});
      stalling = AddMirror("127.0.0.9", {.stall_after = c.stall_after});
    } else {
      stalling = AddMirror("127.0.0.21", {.stall_after = c.stall_after});
      AddMirror("127.0.0.22", {.rate = 20000000});
    }
    NewDownloader();
    ASSERT_EQ(Run(Spec()), kCallbackFinished);
    EXPECT_EQ(FileMd5(destination_), file_.digest);
    const auto ranges = RangesOn(Url(stalling));
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(log_.Contains("timeout at pos"), c.replaced);
    for (const auto& item : ranges) {
      if (c.replaced) {
        // Stopped where it stalled; its transfer aborted and the state stayed.
        EXPECT_EQ(item.state, E_Status_StopByDispatch) << item.id;
        EXPECT_EQ(item.end, item.position) << item.id;
        EXPECT_EQ(item.position - item.start, static_cast<std::int64_t>(c.stall_after)) << item.id;
      } else {
        EXPECT_EQ(item.result, 28) << item.id;  // ended by the transfer limit
        EXPECT_EQ(item.state, E_Status_StopByFail) << item.id;
      }
    }
    DeleteDownloader();
  }
  settings_.endgame = true;
}

TEST_F(DownloadDispatchTest, ADamagedPieceIsFetchedAgainAsExactlyThatPiece) {
  struct Case {
    std::size_t size;
    std::uint64_t first, last;  // bytes the second mirror damages
    std::string repair;         // the Range header of the repair
  } cases[] = {
      {8 * kPiece + 1000, 3 * kPiece + 100, 3 * kPiece + 200, "bytes=3145728-4194303"},
      // The last piece of this file is one byte: its repair asks for one byte.
      {8 * kPiece + 1, 8 * kPiece, 8 * kPiece, "bytes=8388608-8388608"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repair);
    StartOver();
    Serve(c.size);
    KeepRangesOnTheirMirrors();
    const std::size_t good = AddMirror("127.0.0.21", {.rate = 40000000});
    const std::size_t bad = AddMirror("127.0.0.22", {.rate = 40000000, .corrupt = std::make_pair(c.first, c.last)});
    pinger_->Set("127.0.0.21", 1);
    pinger_->Set("127.0.0.22", 2);
    NewDownloader();
    ASSERT_EQ(Run(Spec()), kCallbackFinished);
    EXPECT_EQ(FileMd5(destination_), file_.digest);
    const auto asked_good = RangesAsked(good);
    EXPECT_NE(std::find(asked_good.begin(), asked_good.end(), c.repair), asked_good.end());
    EXPECT_EQ(asked_good.size(), 3u);  // its two ranges and the repair
    EXPECT_EQ(RangesAsked(bad).size(), 2u);
    EXPECT_EQ(downloader().GetRepairUrl(), Url(good));
    EXPECT_EQ(log_.CountContaining("Download_RepairData : GetBestURL Info"), 1u);
    // The piece hashing found the damaged piece (as it arrived, or at the check after the last
    // transfer when it was among the last filled), and after its repair it hashed the piece
    // again: the second check needs no pass over the whole file.
    EXPECT_EQ(log_.CountContaining("Download_CheckHash : 1 of 9 pieces differ.") +
                  log_.CountContaining("differs while downloading, fetching it again."),
              1u);
    EXPECT_EQ(log_.CountContaining("Download_CheckHash : 9 pieces verified while downloading."), 1u);
    DeleteDownloader();
  }
}

TEST_F(DownloadDispatchTest, PiecesAreHashedWhileTheyArrive) {
  // Four ranges of 1.5 MiB: pieces 1 and 4 are each filled by two ranges.
  Serve(6 * kPiece + 5);
  AddMirror("127.0.0.21", {.rate = 20000000});
  AddMirror("127.0.0.22", {.rate = 20000000});
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(downloader().GetStatus(), kStatusSucceeded);
  EXPECT_EQ(log_.CountContaining("Download_CheckHash : 7 pieces verified while downloading."), 1u);
  EXPECT_FALSE(log_.Contains("pieces differ"));
}

TEST_F(DownloadDispatchTest, DigestsThatNeverMatchEndTheDownload) {
  AddMirror("127.0.0.21", {.rate = 40000000});
  AddMirror("127.0.0.22", {.rate = 40000000});

  // Piece digests that match although the whole-file digest does not: the file is complete.
  DescriptorSpec spec = Spec();
  spec.digest = std::string(32, '0');
  ASSERT_EQ(Run(spec), kCallbackFinished);
  EXPECT_EQ(downloader().GetStatus(), kStatusSucceeded);

  // No piece digests: nothing to repair with, the download fails.
  recorder_.Clear();
  NewDownloader();
  spec.pieces.clear();
  ASSERT_EQ(Run(spec), kCallbackFailed);
  EXPECT_EQ(recorder_.Outcomes()[0].a, static_cast<std::int32_t>(file_.content.size()));
  EXPECT_EQ(downloader().GetError(), RepairFailError);

  // Lower-case digests never match a computed one: every piece is fetched again and again
  // until the repairs are seen to make no progress.
  recorder_.Clear();
  NewDownloader();
  spec = Spec();
  for (auto* digest : {&spec.digest}) {
    for (auto& ch : *digest) ch = static_cast<char>(std::tolower(ch));
  }
  for (auto& digest : spec.pieces) {
    for (auto& ch : digest) ch = static_cast<char>(std::tolower(ch));
  }
  ASSERT_EQ(Run(spec), kCallbackFailed);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  EXPECT_EQ(downloader().GetError(), RepairFailError);
  // The repairs end by making no progress; or, when the dispatcher had split a range (a slow
  // run), at once: the shortened range counts as failed, so its mirror does not serve repairs
  // and the pieces of the other mirror's ranges have no other mirror to come from.
  EXPECT_TRUE(log_.Contains("repairs made no progress") || log_.Contains("no mirror left to repair"));
}

TEST_F(DownloadDispatchTest, MirrorsThatDamageTheSamePieceEndTheDownload) {
  // The damaged piece is the end of the first mirror's range and the start of the second's.
  const auto damage = std::make_pair(kPiece + 10, kPiece + 20);
  AddMirror("127.0.0.21", {.rate = 40000000, .corrupt = damage});
  AddMirror("127.0.0.22", {.rate = 40000000, .corrupt = damage});
  KeepRangesOnTheirMirrors();
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  EXPECT_EQ(downloader().GetError(), RepairFailError);
  // Both wrote bytes of the piece, so either may be wrong: each is asked for the whole piece
  // once, which shows it wrong, and then never again.
  EXPECT_EQ(log_.CountContaining("Download_RepairData : GetBestURL Info"), 2u);
  EXPECT_TRUE(log_.Contains("Download_RepairData : GetBestURL error"));
  EXPECT_NE(FileMd5(destination_), file_.digest);
}

TEST_F(DownloadDispatchTest, FilesSmallerThanTheRangeCount) {
  for (const std::size_t size : {std::size_t{3}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    StartOver();
    Serve(size);
    AddMirror("127.0.0.21");
    AddMirror("127.0.0.22");
    NewDownloader();
    ASSERT_EQ(Run(Spec()), kCallbackFinished);
    EXPECT_EQ(FileMd5(destination_), file_.digest);
    DeleteDownloader();
  }
}

TEST_F(DownloadDispatchTest, StopDuringTheTransferEndsEveryThreadWithoutAnOutcome) {
  AddMirror("127.0.0.21", {.rate = 500000});
  AddMirror("127.0.0.22", {.rate = 500000});
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  ASSERT_TRUE(recorder_.WaitForCount(kCallbackProgress, 10, std::chrono::seconds(30)));
  EXPECT_TRUE(engine().IsOutputFileOpen());
  EXPECT_EQ(downloader().Stop(), core::S_OK);
  EXPECT_FALSE(downloader().IsRunning());
  EXPECT_FALSE(engine().IsOutputFileOpen());
  EXPECT_TRUE(WaitUntil([&] { return engine().ActiveThreadCount() == 0; }));
  EXPECT_TRUE(recorder_.Outcomes().empty());
  EXPECT_EQ(downloader().GetStatus(), kStatusNotFinished);
  EXPECT_TRUE(log_.Contains("Download_Dispatch Endding."));
}

TEST_F(DownloadDispatchTest, ASecondStartWhileTheDownloadRunsIsRefused) {
  AddMirror("127.0.0.21", {.rate = 2000000});
  AddMirror("127.0.0.22", {.rate = 2000000});
  NewDownloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  ASSERT_TRUE(recorder_.WaitForCount(kCallbackProgress, 5, std::chrono::seconds(30)));
  // Starting again would cut a new range table under the running transfers.
  EXPECT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::E_FAIL);
  DownloadInfo info;
  EXPECT_EQ(downloader().BeginDownload(&info), core::E_FAIL);
  EXPECT_EQ(recorder_.WaitForOutcome(), kCallbackFinished);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
}

TEST_F(DownloadDispatchTest, DeletingInTheBackgroundDuringTheTransfer) {
  AddMirror("127.0.0.21", {.rate = 500000});
  AddMirror("127.0.0.22", {.stall_after = 1000});
  NewDownloader();
  auto engine = downloader().downloader();
  const std::string text = DescriptorText(Spec());
  ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  ASSERT_TRUE(recorder_.WaitForCount(kCallbackProgress, 10, std::chrono::seconds(30)));
  DeleteInBackground(ReleaseDownloader());
  EXPECT_TRUE(WaitUntil([&] { return log_.Contains("End: Download_Delete Instance."); }));
  EXPECT_TRUE(WaitUntil([&] { return engine->ActiveThreadCount() == 0; }));
  EXPECT_TRUE(log_.Contains("Begin: Wait dispatch thread finish."));
  EXPECT_TRUE(recorder_.Outcomes().empty());
  EXPECT_FALSE(engine->IsOutputFileOpen());
}

}  // namespace
}  // namespace integration
