/*
 * Drives one download through the engine on the calling thread and returns what it read. A
 * callback registered before the start records progress and the outcome in a CallbackState shared
 * through a shared_ptr. The loop waits on that state's condition variable for at most tick_ms at a
 * time, so it wakes at once on the outcome and otherwise once per tick for the observer. Once the
 * loop ends, the status and report getters are copied into a DownloadReport, then the downloader
 * is stopped and deleted in the background. Before returning, the function waits for the
 * deletion's closing log line, caught by a log listener that fires a DeletionSignal that lives as
 * long as the process.
 */
#include "tools/setup-download/download_phase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "core/log.h"
#include "download/idownloader.h"
#include "platform/filesystem.h"
#include "tools/setup-download/deletion_signal.h"

namespace tools {
namespace {

using Clock = std::chrono::steady_clock;

// The background deletion's last log line: once it was written, the downloader and its threads
// are gone and the process may end.
constexpr char kDeletionEnded[] = "End: Download_Delete Instance.";
// Bounds the wait for the closing log line, so a deletion that never logs it delays the exit by at
// most two minutes.
constexpr auto kDeletionWaitLimit = std::chrono::milliseconds(std::chrono::seconds(120));

// The deletion thread may still be in its last log line while the process ends: the signal is
// never destroyed, and it notifies under its lock (see DeletionSignal).
DeletionSignal& DeletionEnded() {
  // Function-local static initialization is thread-safe, so the first caller creates the one
  // signal even if another thread reaches this at the same time.
  static DeletionSignal* const signal = new DeletionSignal;
  return *signal;
}

// Log listener: only the prefix as long as kDeletionEnded is compared (sizeof minus the
// terminator), so the line still matches with a trailing newline or more text after it; a null
// text is ignored.
int WatchForDeletionEnd(const char* text) {
  if (text != nullptr && std::strncmp(text, kDeletionEnded, sizeof(kDeletionEnded) - 1) == 0) {
    DeletionEnded().Notify();
  }
  return 0;
}

// What the callback shares with the polling thread; the engine's threads may hold it a little
// longer than the phase lasts.
struct CallbackState {
  // Guards only the done transition and the waits on it, so the poll cannot miss a notification
  // between checking the predicate and sleeping.
  std::mutex lock;
  std::condition_variable changed;
  // Set under the lock as well as being atomic: the wait predicate reads it under that lock.
  std::atomic<bool> done{false};  // the download-done flag: code 4 or 5 arrived
  std::atomic<bool> already_present{false};
  // Kept at 32 bits because the callback's a and b are cast to that width; PhaseProgress widens
  // them to 64 bits when on_tick runs.
  std::atomic<std::uint32_t> bytes{0};
  std::atomic<std::uint32_t> size{0};
};

// Elapsed steady-clock time as fractional seconds, so changes to the wall clock do not bend the
// measure.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

DownloadReport Run(const std::string& descriptor_text, const std::string& destination, const PhaseObserver& observer,
                   const std::optional<download::DownloaderSettings>& settings) {
  DownloadReport report;
  report.destination = destination;
  download::IDownloader* downloader = nullptr;
  const bool created =
      settings ? download::CreateDownloader(&downloader, *settings) : download::CreateDownloader(&downloader);
  // A failed CreateDownloader and a null pointer end the same way: status failed, error left at
  // the default NoError with its name, and no engine call is made.
  if (!created || downloader == nullptr) {
    core::LogPrintf("SetupDlg::DoInstall pDownload = NULL.\n");
    report.status = download::kStatusFailed;
    report.error_name = download::DownloadErrorName(report.error);
    return report;
  }

  auto state = std::make_shared<CallbackState>();
  // The lambda holds its own shared_ptr copy, so the state stays alive even when an engine thread
  // calls back after Run has returned.
  downloader->SetCallback([state](std::int32_t code, std::int32_t a, std::intptr_t b) {
    switch (code) {
      // Progress: a is the bytes written so far and b the file size.
      case download::kCallbackProgress:
        state->bytes = static_cast<std::uint32_t>(a);
        state->size = static_cast<std::uint32_t>(b);
        break;
      case download::kCallbackFailed:
      case download::kCallbackFinished:
        // Recorded before done is set, so the poll loop, once it sees done, also sees
        // already_present.
        if (code == download::kCallbackFinished && b == 1) state->already_present = true;
        {
          // Setting done under the lock, then notifying outside it, wakes a waiter immediately
          // instead of letting it sleep out the tick.
          std::lock_guard<std::mutex> guard(state->lock);
          state->done = true;
        }
        state->changed.notify_all();
        break;
      default:
        break;
    }
    return 1;
  });

  const auto start = Clock::now();
  downloader->StartFromText(descriptor_text.c_str(), descriptor_text.size(), destination);
  bool cdn_used = false;
  // The loop ends only when the engine has stopped and the outcome has arrived, or when the
  // observer reports an interruption.
  while (downloader->IsRunning() || !state->done) {
    {
      std::unique_lock<std::mutex> wait(state->lock);
      // Returns early when done becomes true, otherwise after tick_ms; at the default of 250 ms,
      // the observer runs about four times a second.
      state->changed.wait_for(wait, std::chrono::milliseconds(observer.tick_ms), [&] { return state->done.load(); });
    }
    // Read on every pass, as the setup does; the value kept in the report is the later read at the
    // end.
    cdn_used = downloader->IsCdnUsed();
    if (observer.on_tick) observer.on_tick({state->bytes.load(), state->size.load(), SecondsSince(start)});
    // Checked after on_tick, so the display has shown the last progress. The break leaves the
    // engine running until Stop below.
    if (observer.interrupted && observer.interrupted()) {
      report.interrupted = true;
      break;
    }
  }
  // Measured when the loop ends. Because the wait wakes on the outcome, this is close to the
  // moment the outcome arrived.
  report.seconds = SecondsSince(start);
  report.cdn_used = cdn_used;

  report.status = downloader->GetStatus();
  core::LogPrintf("Download Finish Result : %s(%d).\n",
                  report.status == download::kStatusSucceeded ? "succeed" : "failed", report.status);
  // Each row goes through MakeUrlReport, which turns its flag and size fields into booleans and a
  // signed size.
  for (const auto& row : downloader->GetAllUrlInfos()) report.all_urls.push_back(MakeUrlReport(row));
  for (const auto& row : downloader->GetUsedUrls()) report.used_urls.emplace_back(row.url);
  report.domain_stats = downloader->GetDomainStats();
  report.substitutions = downloader->GetCdnSubstitutions();
  report.cdn_stat = downloader->GetCdnStat();
  report.error = downloader->GetError();
  report.error_name = downloader->GetErrorName();
  report.last_curl_error = downloader->GetLastCurlError();
  report.failed_url = downloader->GetFailedUrl();
  report.repair_url = downloader->GetRepairUrl();
  download::DownloadProgress progress;
  downloader->GetProgress(progress);
  report.bytes_written = progress.bytes_written;
  report.file_size = progress.file_size;
  report.already_present = state->already_present;
  // When the file was already there, the engine's progress size does not describe it; the size on
  // disk replaces it, or 0 if it cannot be read.
  if (report.already_present) {
    // Nothing was downloaded: the size is the present file's.
    report.file_size = platform::FileSize(core::WidenAnsi(destination)).value_or(0);
  }
  // The result page's reads.
  report.error = downloader->GetError();
  // The second reads of the error and the CDN use come after all the statistics getters; these are
  // the values the report keeps.
  report.error_name = downloader->GetErrorName();
  report.cdn_used = downloader->IsCdnUsed();

  // Stop comes before the background deletion, matching the setup's order.
  downloader->Stop();
  // Arming the signal and installing the listener before DeleteInBackground means the closing line
  // cannot be written before anything is watching for it.
  DeletionEnded().Arm();
  core::ILog::Instance().SetListener(WatchForDeletionEnd);
  download::DeleteInBackground(downloader);
  DeletionEnded().WaitFor(kDeletionWaitLimit);
  // Removed before returning, so later log lines no longer pass through WatchForDeletionEnd.
  core::ILog::Instance().SetListener(nullptr);
  return report;
}

}  // namespace

DownloadReport RunDownloadPhase(const std::string& descriptor_text, const std::string& destination,
                                const PhaseObserver& observer) {
  // Without settings, CreateDownloader is called in its form without settings.
  return Run(descriptor_text, destination, observer, std::nullopt);
}

DownloadReport RunDownloadPhase(const std::string& descriptor_text, const std::string& destination,
                                const PhaseObserver& observer, const download::DownloaderSettings& settings) {
  // The same drive, with the engine built from the given settings.
  return Run(descriptor_text, destination, observer, settings);
}

}  // namespace tools
