// The timings and limits of a downloader. The defaults are the system's; tests and tools
// shorten the timings so a download against local servers runs in seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/icmp_ping.h"

namespace download {

struct DownloaderSettings {
  // The dispatcher wakes this often to retry, replace and split ranges.
  std::uint32_t dispatch_period_ms = 2000;
  // A running range without data for this long is handed to another mirror.
  std::uint32_t stall_limit_ms = 10000;
  // Pause after deciding a new range, before it starts.
  std::uint32_t new_range_delay_ms = 20;
  // Ranges with fewer bytes left are never split.
  std::uint64_t split_threshold = 512000;
  // libcurl ends a transfer below 1 byte per second for this long, or running this long.
  long low_speed_time_s = 15;
  long transfer_timeout_s = 20000;
  // The mirror check's header-only length request and its capacity request.
  long length_query_timeout_s = 30;
  long text_query_timeout_s = 20;
  // How long an ICMP echo waits for its reply.
  std::uint32_t echo_timeout_ms = 2000;
  // Deleting a downloader waits this long for each of its threads.
  std::uint32_t thread_wait_ms = 30000;
  // Verification rounds in a row that do not reduce the damaged pieces before giving up.
  std::int32_t repair_rounds_without_progress = 3;
  // Once no range can be split any more, the rest of a range far slower than an idle mirror is
  // fetched from that mirror as well (see Endgame). Tests of the plain stall rules switch it off.
  bool endgame = true;
  // Attempts to fetch a descriptor file (StartFromUrl).
  std::int32_t descriptor_fetch_attempts = 3;
  // Null: the operating system's pinger.
  std::shared_ptr<platform::IcmpPinger> pinger;
  // The desktop's proxy for a URL ("" direct). Null: platform::DesktopProxyFor (tests stand a
  // slow resolver in here).
  std::function<std::string(const std::string& url)> desktop_proxy;
  // Called by every verification while it holds the download lock, before it digests the
  // file (tests stand a slow digest in here). Null: nothing.
  std::function<void()> before_verification;
  // Called by the dispatcher during its pause before a new range, after the pause's sleep,
  // while the download lock is released (tests look at what may run meanwhile). Null: nothing.
  std::function<void()> during_new_range_pause;
  // Called by InitDownload while it holds the download lock, once it found the download not
  // stopped and before it marks it running (tests stop the download here). Null: nothing.
  std::function<void()> before_first_ranges;
};

}  // namespace download
