// DownloaderCurl: the download engine on libcurl.
//
// One object performs one download. Its threads: the descriptor thread (parses the descriptor,
// checks the mirrors, opens the output file, cuts the first ranges), one dispatch thread that
// wakes every dispatch period to retry, replace and split ranges, one transfer thread per range,
// which also runs the end-of-transfer check and the verification, and one piece thread that
// hashes every 1 MiB piece as soon as the transfers have filled it. Every thread holds the
// object by shared ownership, so the object is always made by Create and lives until its last
// thread has ended; its owner (DownloaderHandle) runs Shutdown when it lets go.
//
// The download lock, the process-wide named mutex "Download_File", guards the output file, the
// byte count, the range table, the verification and the reports. The running and cancelled
// flags, the status and the error code are atomics read without it. The owner's read-only
// queries (GetProgress and the reports) never take it: they answer from a copy that the
// engine's threads publish under a small lock of its own whenever what it holds changes, so
// they never wait for a verification or for an owner callback that runs under the download
// lock.
//
// Once Stop has returned, the owner is called no more: Stop closes the callback and waits for
// the callbacks already under way (unless it is called from one of them).
//
// The operations are spread over files by role: downloader_curl.cpp (start, descriptor, stop,
// queries), downloader_curl_dispatch.cpp (first ranges, dispatcher, end-of-transfer check,
// verification and repair), downloader_curl_transfer.cpp (one range's transfer),
// downloader_curl_mirrors.cpp (mirror check, fastest mirror, reports), downloader_curl_pieces.cpp
// (hashing pieces while they arrive).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/download_types.h"
#include "download/downloader_settings.h"
#include "download/endgame.h"
#include "download/idownloader.h"
#include "download/output_lock.h"
#include "download/piece_ledger.h"
#include "download/range_table.h"
#include "download/repair_queue.h"
#include "download/thread_group.h"
#include "platform/named_mutex.h"
#include "xml/ixml_parse.h"

namespace download {

class DownloaderCurl : public IDownloader, public std::enable_shared_from_this<DownloaderCurl> {
 public:
  static std::shared_ptr<DownloaderCurl> Create(const DownloaderSettings& settings = {});
  ~DownloaderCurl() override;
  DownloaderCurl(const DownloaderCurl&) = delete;
  DownloaderCurl& operator=(const DownloaderCurl&) = delete;

  // IDownloader.
  HRESULT StartFromText(const char* text, std::size_t length, const std::string& destination) override;
  HRESULT StartFromUrl(const std::string& url, const std::string& destination) override;
  HRESULT LoadDescriptorFile(const std::wstring& path, const std::string& destination) override;
  HRESULT BeginDownload(DownloadInfo* info) override;
  HRESULT Stop() override;
  bool IsRunning() override { return running_.load(); }
  HRESULT SetCallback(const DownloaderCallback& callback) override;
  HRESULT GetProgress(DownloadProgress& progress) override;
  std::int32_t GetStatus() override { return status_.load(); }
  void SetProxy(const ProxySettings& proxy) override;
  bool IsCdnUsed() override { return cdn_used_.load(); }
  std::int32_t GetError() override { return error_.load(); }
  std::string GetErrorName() override { return DownloadErrorName(error_.load()); }
  std::string GetFailedUrl() override;
  std::string GetRepairUrl() override;
  std::int32_t GetLastCurlError() override { return last_curl_error_.load(); }
  std::vector<UrlCfg> GetAllUrlInfos() override;
  std::vector<UrlCfg> GetUsedUrls() override;
  DomainStat GetCdnStat() override;
  std::vector<DomainStat> GetDomainStats() override;
  std::vector<CdnSubstitution> GetCdnSubstitutions() override;

  // The downloader's own steps, called on itself (public so tests can drive them one by one).
  virtual HRESULT OnDescriptorFileDownloaded(DownloadItem* item);
  virtual HRESULT LoadDescriptorText(const char* text, std::size_t length);
  virtual HRESULT ReadDescriptor(const std::shared_ptr<xml::IXMLParse>& document, const std::string& destination);
  virtual HRESULT CheckDownload(DownloadInfo* info);
  virtual HRESULT InitDownload();
  // The item must be a range of the table (its pointer stays valid while the table lives).
  virtual HRESULT BeginDownloadItem(DownloadItem* item);

  // What deleting the downloader does: Stop, mark every range stopped, then wait up to the
  // thread wait for the dispatcher, for each transfer in id order and for the descriptor
  // thread. Threads still running afterwards end on their own.
  void Shutdown();

  // Mirror questions of the check and the dispatcher.
  bool IsReachable(const std::string& url, std::int32_t& round_trip_ms);
  bool GetNetworkNotFull(const std::string& url);
  // The fastest other mirror (see FastestOtherUrl); sets the CDN used flag when it is the CDN.
  std::optional<std::string> GetBestURL(const std::string* avoid);
  std::int64_t GetDownloadFileLenth(const std::string& url);
  std::string GetUrlText(const std::string& url);

  // Writes a block at its offset while the download runs; the bytes the file accepted.
  std::size_t WriteData(const void* data, std::size_t length, std::int64_t offset);

  // For tests and the diagnostics: threads still alive, and whether the output file is open.
  std::size_t ActiveThreadCount() const { return threads_.ActiveCount(); }
  bool IsOutputFileOpen();

 protected:
  explicit DownloaderCurl(const DownloaderSettings& settings);

 private:
  struct TransferContext;
  enum class Verification { kVerified, kRepairing, kFailed, kUnreadable };

  // What the owner's queries read (see the header comment).
  struct Published {
    DownloadProgress progress;
    std::string failed_url;
    std::string repair_url;
    std::vector<UrlCfg> all_url_infos;
    std::vector<UrlCfg> used_urls;
    std::vector<CdnSubstitution> substitutions;
  };

  // downloader_curl.cpp
  void Reset(bool clear_cancel);
  // Copies what the queries read into the published copy; the caller holds the download lock.
  void Publish();
  // The same for one write: the byte count and the range's position, speed and data tick.
  void PublishWrite(const DownloadItem* item);
  Published ReadPublished();
  // Ends the download once: unless it was stopped or has ended already, sets the status,
  // clears the running flag and sends the callback (code, bytes written, file size). False
  // when it did nothing.
  bool Conclude(std::int32_t status, std::int32_t callback_code);
  // Sets the error code unless one is set already (the cause wins) or the download was stopped.
  void SetErrorOnce(std::int32_t code);
  void CloseCallbacks();
  bool RefuseWhileBusy(const char* operation);
  HRESULT LoadDescriptorFileImpl(const std::wstring& path, const std::string& destination);
  void FailStart();
  void WakeDispatcher();
  void CloseFile();
  // The output could not be locked (another run holds it) or opened: logs why, sets the error.
  HRESULT RefuseOutput(const std::string& path, int error);
  void SendCallback(std::int32_t code, std::int32_t a, std::intptr_t b);
  void DescriptorFetchThread(std::int32_t fetch_id);

  // downloader_curl_dispatch.cpp
  void DispatchThread();
  void Dispatch();
  bool RetryFailedItem(DownloadItem& item);
  void ReplaceStalledItem(DownloadItem& item, std::uint32_t now);
  void SplitLargestItem();
  DownloadItem& InsertCopy(const DownloadItem& from, const std::string& url, std::int64_t start, std::int64_t end);
  void CheckFinish(DownloadItem* item);
  const DownloadItem* FindPendingItem() const;
  void FinishIfComplete(std::int32_t id);
  Verification CheckHash(bool allow_repair);
  HRESULT RepairData(std::int64_t first, std::int64_t last);
  void PauseBeforeNewItem(std::int32_t id);
  // The fastest other mirror for the bytes first..last: GetBestURL's choice without the mirrors
  // convicted of damaging any piece of them.
  std::optional<std::string> BestUrlFor(const std::string* avoid, std::int64_t first, std::int64_t last);
  // Damaged pieces: emptied, blamed on their writers and queued; the queue starts as many
  // repairs as the target number of connections allows.
  void QueueRepair(std::size_t piece);
  std::size_t StartQueuedRepairs();
  std::int32_t RunningRepairs() const;
  bool CanRepair(std::size_t piece);
  void RunEndgame(std::uint32_t now);

  // downloader_curl_transfer.cpp
  void TransferThread(std::shared_ptr<TransferContext> context);
  static std::size_t OnTransferData(char* data, std::size_t size, std::size_t count, void* context);
  static int OnTransferProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  std::size_t WriteItemData(TransferContext& context, const char* data, std::size_t size);
  // A block could not be written: the download ends at once with the file's own error.
  void EndOnWriteError(const DownloadItem& item, int error);

  // downloader_curl_resume.cpp
  // The first cut of InitDownload around the pieces an earlier download left verified: they
  // count as written and hashed, only the rest is cut into ranges. The caller holds the lock.
  std::vector<RangeCut> CutAroundKeptPieces(std::size_t url_count, std::int32_t threads_per_url);

  // downloader_curl_pieces.cpp
  void PieceHashThread();
  std::optional<std::vector<std::size_t>> PiecesDifferingWhileDownloading();
  // A piece hashed while downloading that differs is fetched again at once.
  void CheckArrivedPiece(std::size_t piece);

  // downloader_curl_mirrors.cpp
  void AddSubstitution(const std::string& previous_url, std::int32_t kind);
  // The desktop's proxy for a mirror (its scheme and host), looked up once per download: the
  // mirror check asks first, outside the download lock, and every later request to the mirror
  // reuses the answer (a resolver evaluating a PAC file takes its time).
  std::string DesktopProxyOf(const std::string& url);
  bool CdnAvailable() const { return cdn_row_.valid != 0; }

  const DownloaderSettings settings_;
  std::shared_ptr<platform::IcmpPinger> pinger_;
  platform::NamedMutexHandle lock_;  // "Download_File"; see the header comment

  std::mutex callback_lock_;
  DownloaderCallback callback_;
  std::condition_variable callbacks_idle_;
  bool callbacks_closed_ = false;       // guarded by callback_lock_: Stop was called
  std::int32_t callbacks_running_ = 0;  // guarded by callback_lock_

  std::mutex published_lock_;
  Published published_;  // guarded by published_lock_

  // Guarded by lock_.
  RangeTable items_;
  DownloadInfo info_;
  std::vector<UrlCfg> used_urls_;  // m_vecUrlCfg
  std::FILE* file_ = nullptr;      // m_pFile
  OutputLock output_lock_;         // held from before the output is opened until the outcome
  bool opening_output_ = false;    // BeginDownload holds the output lock and is opening the file
  std::uint64_t file_size_ = 0;    // m_nFileSize
  std::uint64_t bytes_written_ = 0;
  std::int32_t target_count_ = 0;
  UrlCfg cdn_row_;  // valid != 0: a CDN mirror is available
  std::string failed_url_;
  std::string repair_url_;
  bool repairing_ = false;
  bool ended_ = false;  // callback 4 or 5 has been sent for this download
  // A start (StartFromText, StartFromUrl) is under way and no range transfers yet: a Stop now
  // owes the owner the outcome (4, 0, 0).
  bool start_pending_ = false;
  // Mirrors whose latest attempt ended without writing a byte: not chosen for another range
  // until one of their ranges writes again.
  std::set<std::string> silent_urls_;
  std::int32_t starting_id_ = -1;  // a new range waiting out the pause before it starts
  // Ranges stopped because they stalled: their last speed does not vouch for their mirror.
  std::set<std::int32_t> stalled_ids_;
  std::size_t last_damaged_count_ = 0;
  std::int32_t rounds_without_progress_ = 0;
  std::vector<UrlCfg> all_url_infos_;
  std::vector<CdnSubstitution> substitutions_;
  PieceLedger pieces_;
  // Pieces of the output found verified when it was opened (see partial_download.h), until
  // the first cut takes them.
  std::vector<bool> present_pieces_;
  RepairQueue repairs_;
  std::set<std::int32_t> repair_ids_;  // ranges that fetch a damaged piece again
  Endgame endgame_;
  // The dispatcher gave up on a range: no more writes or repairs, the final check decides.
  bool gave_up_ = false;
  int write_errno_ = 0;  // errno of the latest write the file refused
  std::uint32_t piece_thread_ = 0;
  std::string destination_;
  std::string fetch_url_;   // descriptor-fetch URL (StartFromUrl)
  std::string fetch_path_;  // destination + ".cfg"
  std::FILE* fetch_stream_ = nullptr;
  ProxySettings proxy_;
  std::map<std::string, std::string> desktop_proxies_;  // scheme://host → the desktop's answer

  std::atomic<bool> running_{false};  // m_bRunning
  std::atomic<bool> cancelled_{false};
  std::atomic<std::int32_t> status_{kStatusNotFinished};
  std::atomic<std::int32_t> error_{NoError};
  std::atomic<std::int32_t> last_curl_error_{0};
  std::atomic<bool> cdn_used_{false};

  // Wakes the dispatcher early when the download stops, and the piece thread when a piece is
  // full or the download stops.
  std::mutex wake_lock_;
  std::condition_variable wake_;
  std::condition_variable pieces_wake_;
  std::uint64_t piece_signals_ = 0;  // guarded by wake_lock_

  ThreadGroup threads_;
  std::uint32_t descriptor_thread_ = 0;  // guarded by lock_
  std::uint32_t dispatch_thread_ = 0;    // guarded by lock_
};

}  // namespace download
