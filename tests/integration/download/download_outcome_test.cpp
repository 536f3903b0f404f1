// How a download ends and what its owner sees on the way: exactly one outcome when every mirror
// goes away, nothing after Stop, the running flag through the mirror check, the error of a file
// that cannot be repaired, the byte count of short writes, and queries that never wait for the
// verification.
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <future>
#include <thread>

#include "tests/integration/download/download_harness.h"

namespace integration {
namespace {

using namespace download;

class DownloadOutcomeTest : public DownloadTest {
 protected:
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  void Start() {
    const std::string text = DescriptorText(Spec());
    ASSERT_EQ(downloader().StartFromText(text.c_str(), text.size(), destination_), core::S_OK);
  }
};

// A verification that waits, while it holds the download lock, until the test lets it go on.
class HeldVerification {
 public:
  // The hook for DownloaderSettings::before_verification: holds the first verification only.
  std::function<void()> Hook() {
    return [this] {
      if (held_.exchange(true)) return;
      entered_.set_value();
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!release_() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
  }
  // Until when the verification waits.
  void ReleaseWhen(std::function<bool()> release) { release_ = std::move(release); }
  bool WaitEntered() { return entered_.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready; }

 private:
  std::atomic<bool> held_{false};
  std::promise<void> entered_;
  std::function<bool()> release_ = [] { return true; };
};

TEST_F(DownloadOutcomeTest, EveryMirrorGoingAwayEndsTheDownloadWithOneFailure) {
  struct Case {
    const char* what;
    bool stall_first;  // each mirror stalls once, so each owns a range replaced by the other
  } cases[] = {
      {"after ranges moved between the mirrors", true},
      {"while every first range runs", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    const tools::MirrorFaults slow{.rate = 400000};
    tools::MirrorFaults first = slow;
    if (c.stall_first) first.stall_after = 200000;
    const std::size_t a = AddMirror("127.0.0.21", first);
    const std::size_t b = AddMirror("127.0.0.22", first);
    // The ranges move by the stall rule; the endgame would give a range that stopped sending a
    // copy instead, and racing ranges are not replaced.
    settings_.endgame = !c.stall_first;
    NewDownloader();
    Start();
    if (c.stall_first) {
      ASSERT_TRUE(WaitUntil([&] { return Progress().bytes_written >= 4 * 200000; }));
      // The replacements get whole answers.
      server_->SetFaults(a, slow);
      server_->SetFaults(b, slow);
      ASSERT_TRUE(WaitUntil([&] { return log_.CountContaining("timeout at pos") >= 4; }));
    }
    const std::uint64_t before = Progress().bytes_written;
    ASSERT_TRUE(WaitUntil([&] { return Progress().bytes_written >= before + 200000; }));
    server_->SetFaults(a, {.refuse_connections = true});
    server_->SetFaults(b, {.refuse_connections = true});

    // Within the engine's own limits (here a 4 s low-speed limit and 100 ms passes).
    ASSERT_EQ(recorder_.WaitForOutcome(std::chrono::seconds(20)), kCallbackFailed);
    EXPECT_TRUE(WaitUntil([&] { return engine().ActiveThreadCount() == 0; }));
    EXPECT_EQ(recorder_.Outcomes().size(), 1u);
    EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
    EXPECT_EQ(downloader().GetError(), DispatchFailError);
    EXPECT_FALSE(downloader().IsRunning());
    EXPECT_TRUE(log_.Contains("Download_Dispatch: Failed to get alternate URL for failed item"));
    // Each dead mirror was tried at most once more, not over and over.
    EXPECT_LE(Progress().items.size(), 16u);
    DeleteDownloader();
  }
}

TEST_F(DownloadOutcomeTest, StopLeavesNoCallbackAfterItReturnsThreads) {
  struct Case {
    const char* what;
    bool during_verification;
  } cases[] = {
      {"during the transfers", false},
      {"during the verification", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    HeldVerification held;
    settings_.before_verification = c.during_verification ? held.Hook() : nullptr;
    AddMirror("127.0.0.21", {.rate = c.during_verification ? 0u : 500000u});
    AddMirror("127.0.0.22", {.rate = c.during_verification ? 0u : 500000u});
    auto& handle = NewDownloader();
    // The verification goes on once Stop has begun (it clears the running flag first).
    held.ReleaseWhen([&handle] { return !handle.IsRunning(); });
    Start();
    if (c.during_verification) {
      ASSERT_TRUE(held.WaitEntered());
    } else {
      ASSERT_TRUE(recorder_.WaitForCount(kCallbackProgress, 10, std::chrono::seconds(30)));
    }
    EXPECT_EQ(downloader().Stop(), core::S_OK);
    const std::size_t seen = recorder_.Total();
    EXPECT_TRUE(WaitUntil([&] { return engine().ActiveThreadCount() == 0; }));
    EXPECT_EQ(recorder_.Total(), seen) << "a callback came after Stop returned";
    // Stopped while the ranges transfer or verify: no outcome, and the status stays.
    EXPECT_TRUE(recorder_.Outcomes().empty());
    EXPECT_EQ(downloader().GetStatus(), kStatusNotFinished);
    EXPECT_FALSE(downloader().IsRunning());
    DeleteDownloader();
  }
  settings_.before_verification = nullptr;
}

TEST_F(DownloadOutcomeTest, QueriesAnswerWhileTheVerificationHoldsTheLockThreads) {
  HeldVerification held;
  std::atomic<bool> release{false};
  held.ReleaseWhen([&] { return release.load(); });
  settings_.before_verification = held.Hook();
  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  NewDownloader();
  Start();
  ASSERT_TRUE(held.WaitEntered());

  auto queries = std::async(std::launch::async, [&] {
    DownloadProgress progress;
    downloader().GetProgress(progress);
    downloader().GetDomainStats();
    downloader().GetCdnStat();
    downloader().GetAllUrlInfos();
    downloader().GetCdnSubstitutions();
    downloader().GetFailedUrl();
    downloader().GetRepairUrl();
    return std::make_pair(progress, downloader().GetUsedUrls().size());
  });
  // A bounded wait, not a speed: the queries must not wait for the verification at all.
  const bool answered = queries.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the owner's queries waited for the verification";
  EXPECT_TRUE(downloader().IsRunning());
  release = true;
  if (answered) {
    const auto [progress, used] = queries.get();
    EXPECT_EQ(progress.bytes_written, file_.content.size());
    EXPECT_EQ(progress.file_size, file_.content.size());
    EXPECT_GE(progress.items.size(), 4u);  // the first cut, and any splits
    EXPECT_EQ(used, 2u);
  }
  EXPECT_EQ(recorder_.WaitForOutcome(), kCallbackFinished);
}

TEST_F(DownloadOutcomeTest, IsRunningStaysSetThroughTheMirrorCheck) {
  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  auto& handle = NewDownloader();
  std::mutex lock;
  std::vector<bool> seen;
  pinger_->OnEcho([&](const std::string&) {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(handle.IsRunning());
  });
  Start();
  ASSERT_EQ(recorder_.WaitForOutcome(), kCallbackFinished);
  EXPECT_FALSE(downloader().IsRunning());
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(seen, std::vector<bool>({true, true}));
}

TEST_F(DownloadOutcomeTest, APieceThatCannotBeRepairedEndsWithRepairFailError) {
  // The only mirror damages a piece: there is no other mirror to fetch it from.
  AddMirror("127.0.0.21", {.corrupt = std::make_pair(1048576ull + 10, 1048576ull + 20)});
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  EXPECT_EQ(downloader().GetError(), RepairFailError);
  EXPECT_EQ(downloader().GetErrorName(), "RepairFailError");
  EXPECT_TRUE(log_.Contains("Download_RepairData : GetBestURL error"));
  // The damaged piece was emptied for its repair: its bytes no longer count.
  const auto outcome = recorder_.Outcomes().at(0);
  EXPECT_EQ(outcome.a, static_cast<std::int32_t>(file_.content.size() - 1048576));
  EXPECT_EQ(outcome.b, static_cast<std::intptr_t>(file_.content.size()));
}

TEST_F(DownloadOutcomeTest, AFileThatCannotGrowEndsTheDownloadAtOnce) {
  // A file size limit makes every write beyond 2 MiB fail, like a full disk.
  constexpr rlim_t kLimit = 2 * 1048576;
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  if (old_limit.rlim_cur != RLIM_INFINITY && old_limit.rlim_cur < kLimit) GTEST_SKIP() << "a lower limit is set";
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_limit;
  limit.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  // The first write beyond the limit fails: the download ends there, nothing is retried.
  const std::int32_t outcome = Run(Spec());
  const auto progress = Progress();
  EXPECT_TRUE(WaitUntil([&] { return engine().ActiveThreadCount() == 0; }));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(outcome, kCallbackFailed);
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  EXPECT_EQ(downloader().GetError(), kOpenFileDiskFull);
  EXPECT_EQ(downloader().GetErrorName(), "24");
  EXPECT_TRUE(log_.Contains("Error: Write Data!"));
  EXPECT_TRUE(log_.Contains("Download_WriteData : Failed to write file"));
  EXPECT_FALSE(log_.Contains("Download_Dispatch: Retrying failed item"));
  EXPECT_FALSE(log_.Contains("Download_RepairData"));
  EXPECT_EQ(progress.items.size(), 4u) << "a range was fetched again";
  EXPECT_EQ(recorder_.Outcomes().size(), 1u);
  // Every range moved on by what the file took: the ranges beyond the limit took nothing. The
  // output stream's buffer (4 KiB) may have taken a little that the disk refused when it was
  // flushed.
  for (const auto& [id, item] : progress.items) {
    if (item.start >= static_cast<std::int64_t>(kLimit)) {
      EXPECT_EQ(item.position, item.start) << id;
    } else {
      EXPECT_LE(item.position, static_cast<std::int64_t>(kLimit + 4096)) << id;
    }
  }
  EXPECT_LE(progress.bytes_written, kLimit + 8 * 1024);
}

TEST_F(DownloadOutcomeTest, IsRunningFallsOnlyWithTheOutcomeThreads) {
  // The dispatcher gives up on a range (no other mirror has a measured speed); its final
  // verification then decides the outcome.
  AddMirror("127.0.0.21", {.drop_after = 700000});
  AddMirror("127.0.0.22", {.stall_after = 0});
  std::mutex lock;
  std::vector<std::pair<bool, std::int32_t>> seen;  // (IsRunning, GetStatus) during every verification
  download::DownloaderHandle* handle = nullptr;
  settings_.before_verification = [&] {
    std::lock_guard<std::mutex> guard(lock);
    seen.emplace_back(handle->IsRunning(), handle->GetStatus());
  };
  handle = &NewDownloader();
  ASSERT_EQ(Run(Spec()), kCallbackFailed);
  EXPECT_FALSE(downloader().IsRunning());
  EXPECT_EQ(downloader().GetStatus(), kStatusFailed);
  EXPECT_EQ(downloader().GetError(), DispatchFailError);
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_FALSE(seen.empty());
  for (const auto& [running, status] : seen) {
    // Still running, with no outcome yet: an owner polling IsRunning would otherwise read a
    // finished download of status 0.
    EXPECT_TRUE(running);
    EXPECT_EQ(status, kStatusNotFinished);
  }
  settings_.before_verification = nullptr;
}

}  // namespace
}  // namespace integration
