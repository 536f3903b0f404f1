// The download engine's records and codes, shared with its callers: the parsed descriptor
// (DownloadInfo, UrlCfg), one byte range of the download (DownloadItem) and its states, the
// progress snapshot, the mirror reports, the proxy settings, the callback, the overall status
// and the error codes with their names.
//
// Plain values: copies are taken under the engine's lock and handed to any thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/hresult.h"
#include "core/owner_callback.h"

namespace download {

using core::HRESULT;

inline constexpr std::size_t kMaxUrlCount = 15;
inline constexpr std::size_t kUrlBufferSize = 1040;  // a URL holds at most 1039 characters
inline constexpr std::size_t kPathBufferSize = 260;  // a destination holds at most 259 characters
inline constexpr std::int64_t kPieceSize = 1048576;  // one descriptor digest per 1 MiB piece

// Overall status (GetStatus).
enum DownloadStatus : std::int32_t {
  kStatusNotFinished = 0,
  kStatusNeedUpdate = 3,  // descriptor version missing or newer than this engine reads
  kStatusFailed = 4,
  kStatusSucceeded = 5,  // verified, or the file was already present
};

// Error codes (GetError); GetErrorName gives the name, or the number for 22 to 25.
enum DownloadError : std::int32_t {
  NoError = 0,
  NoNeedDownload = 1,
  NeedUpdateDownload = 2,
  ConfigDownloadError = 3,
  ConfigLoadError = 4,
  ConfigLoadVersionError = 5,
  ConfigLoadFileSizeError = 6,
  ConfigLoadUrlSizeError = 7,
  ConfigLoadUrlError = 8,
  ConfigLoadHashSizeError = 9,
  ConfigLoadHashError = 10,
  DownloadCheckUrlError = 11,
  DownloadMallocError = 12,
  DownloadUrlCountError = 13,
  DownloadExeError = 14,
  DispatchSuccessError = 15,
  DispatchFailError = 16,
  DispatchTimeoutError = 17,
  RepairSuccessError = 18,
  RepairFailError = 19,
  RepairTimeoutError = 20,
  CheckHashError = 21,
  kOpenFileNotFound = 22,      // errno ENOENT
  kOpenFileAccessDenied = 23,  // errno EACCES
  kOpenFileDiskFull = 24,      // errno ENOSPC
  kOpenFileOtherError = 25,
};

// "NoError" ... "CheckHashError"; any other code as its decimal number.
std::string DownloadErrorName(std::int32_t code);

// States of a range.
enum RangeState : std::int32_t {
  E_Status_Runing = 0,          // transfer running (or waiting to start)
  E_Status_StopByDispatch = 1,  // complete, replaced, abandoned, or stopped at shutdown
  E_Status_Fail = 2,            // the transfer ended with an error
  E_Status_Succeed = 3,         // the transfer ended without error
  E_Status_StopByFail = 4,      // failed, and its remainder went to a new range
};

// The state's name as the download info view shows it ("E_Status_Runing", ...).
const char* RangeStateName(std::int32_t state);

// Callback codes: (code, a, b).
enum CallbackCode : std::int32_t {
  kCallbackProgress = 3,    // (bytes written, file size), after every write
  kCallbackFailed = 4,      // (0, 0) or (bytes written, file size)
  kCallbackFinished = 5,    // (bytes written, file size), or (0, 1) when the file was present
  kCallbackRangeEnded = 7,  // (range id, pointer to the DownloadItem)
};

// The owner callback shape shared with the other long-running workers: called on the engine's
// threads, the return value is ignored. Must be short and thread-safe.
using DownloaderCallback = core::OwnerCallback;

// One mirror of the descriptor. The reader fills url and valid; the mirror check the rest.
struct UrlCfg {
  char url[kUrlBufferSize] = {};
  std::uint8_t valid = 0;             // read from the descriptor; after the check: reports the right size
  std::int32_t ping_time = 0;         // round trip of the echo, milliseconds
  std::uint8_t network_not_full = 0;  // the mirror's capacity answer
  std::string domain;                 // host part of the URL (may carry a port)
  std::uint8_t ping_ok = 0;
  std::uint64_t expected_size = 0;  // the descriptor's size
  std::uint64_t reported_size = 0;  // the length the mirror reported
};

// The parsed descriptor.
struct DownloadInfo {
  char path[kPathBufferSize] = {};  // destination of the output file
  std::int32_t size = 0;
  std::array<UrlCfg, kMaxUrlCount> urls{};
  std::string file_hash;                  // MD5 of the whole file, 32 upper-case hex digits
  std::vector<std::string> piece_hashes;  // element k: MD5 of piece k
  std::int32_t threads_per_url = 2;
};

// A 32-bit value read without the lock by one thread while others change it under the lock;
// copyable so that ranges stay plain values.
class RangeStateValue {
 public:
  RangeStateValue(std::int32_t value = E_Status_Runing) : value_(value) {}
  RangeStateValue(const RangeStateValue& other) : value_(other.load()) {}
  RangeStateValue& operator=(const RangeStateValue& other) {
    value_.store(other.load(), std::memory_order_relaxed);
    return *this;
  }
  RangeStateValue& operator=(std::int32_t value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator std::int32_t() const { return load(); }
  std::int32_t load() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int32_t> value_;
};

// One byte range of the download, fetched by its own transfer thread. Held by value in the
// range table; everything but the state is read and written under the download lock.
struct DownloadItem {
  std::int32_t id = 0;
  std::int64_t start = 0;     // first byte
  std::int64_t position = 0;  // next byte to write
  std::int64_t end = 0;       // last byte, inclusive
  std::string url;            // the mirror it is fetched from
  void* handle = nullptr;     // the libcurl easy handle while the transfer is set up or running
  std::int32_t result = 0;    // libcurl result of the finished transfer
  std::uint32_t thread = 0;   // the transfer thread's number, for the log
  std::uint32_t last_data_tick = 0;
  std::uint32_t start_tick = 0;
  std::uint32_t end_tick = 0;
  std::uint32_t speed = 0;  // bytes per second of the latest block
  RangeStateValue state;
};

using RangeTable = std::map<std::int32_t, DownloadItem>;

// What the views poll about once a second.
struct DownloadProgress {
  std::int32_t target_count = 0;
  std::uint64_t file_size = 0;
  std::uint64_t bytes_written = 0;
  RangeTable items;
};

// How one mirror did.
struct DomainStat {
  std::string domain;
  std::int64_t size_kb = 0;
  bool has_error = false;
  std::int32_t curl_error = 0;
  std::uint32_t speed_kb = 0;  // kilobytes per second
  std::int32_t error_time_ms = 0;
  std::string error_text;
};

enum CdnSubstitutionKind : std::int32_t {
  kCdnForRepair = 0,
  kCdnForTimeout = 1,
  kCdnForFailure = 2,
  kCdnForSplit = 3,
};

// A range moved to (or started on) the content-network mirror, and why.
struct CdnSubstitution {
  std::string domain;  // domain of the range's previous URL
  std::int32_t kind = kCdnForRepair;
};

struct ProxySettings {
  std::int32_t enabled = 0;
  std::int32_t type = 0;  // 0 HTTP, 1 SOCKS5, anything else: no proxy
  std::string host;
  std::string port;
  std::string user;
  std::string password;
};

}  // namespace download
