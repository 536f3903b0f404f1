// RunDownloadPhase: one download driven exactly as the setup's download phase drives the
// engine, so that setup-download reproduces what the setup does for support and measurement:
// CreateDownloader; SetCallback; StartFromText with the descriptor text and the destination;
// poll IsRunning and the callback's outcome (code 4 or 5), reading IsCdnUsed each time;
// GetStatus and the report getters (GetAllUrlInfos, GetUsedUrls, GetDomainStats,
// GetCdnSubstitutions, GetCdnStat, GetError, GetErrorName, GetLastCurlError, GetFailedUrl,
// GetRepairUrl); GetError, GetErrorName and IsCdnUsed again; Stop; DeleteInBackground.
//
// Where it differs from the setup, it is for a tool's sake: it wakes at once when the outcome
// arrives instead of at the next whole second, and it does not pause for the window
// afterwards; it waits for the background deletion to end, because the process ends next.
//
// Runs on the calling thread; the observer is called on that thread too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "download/downloader_settings.h"
#include "tools/setup-download/download_report.h"

namespace tools {

struct PhaseProgress {
  std::uint64_t bytes_written = 0;  // from the progress callback
  std::uint64_t file_size = 0;      // 0 until the first block arrived
  double seconds = 0;
};

struct PhaseObserver {
  // Called about every tick while the download runs.
  std::function<void(const PhaseProgress&)> on_tick;
  // Polled every tick; true stops the download (the report says interrupted).
  std::function<bool()> interrupted;
  std::uint32_t tick_ms = 250;
};

DownloadReport RunDownloadPhase(const std::string& descriptor_text, const std::string& destination,
                                const PhaseObserver& observer);

// The same with other timings than the system's (tests).
DownloadReport RunDownloadPhase(const std::string& descriptor_text, const std::string& destination,
                                const PhaseObserver& observer, const download::DownloaderSettings& settings);

}  // namespace tools
