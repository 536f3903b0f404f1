// IDownloader: how the install controller fetches the product's full installer.
//
// One downloader performs one download: it reads the descriptor, checks and ranks the mirrors,
// fetches the file as parallel byte ranges, verifies it piece by piece and reports the outcome
// through the callback and the queries below.
//
// Calling order of the install controller: CreateDownloader; SetCallback; StartFromText; poll
// IsRunning and the callback's outcome (code 4 or 5) once a second; GetStatus and the report
// queries; Stop; DeleteInBackground. Starting, querying, stopping and deleting happen on the
// owner's thread; the callback runs on the downloader's threads.
//
// A download that is not stopped ends with exactly one callback 4 (failed) or 5 (finished and
// verified, or already present). A download stopped while its ranges transfer sends neither;
// one stopped during the mirror check ends with (4, 0, 0).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "download/download_types.h"
#include "download/downloader_settings.h"

namespace download {

class IDownloader {
 public:
  // Stops the download and waits a bounded time for each of its threads (see Stop).
  virtual ~IDownloader() = default;

  // Starts a thread that parses the descriptor text and runs the download to the destination
  // path. The text is copied (at most length bytes, up to a terminating zero). Returns 0.
  virtual HRESULT StartFromText(const char* text, std::size_t length, const std::string& destination) = 0;
  // Fetches the descriptor from url to destination + ".cfg" (three attempts), then continues as
  // LoadDescriptorFile. 0, or E_INVALIDARG when the ".cfg" file cannot be created.
  virtual HRESULT StartFromUrl(const std::string& url, const std::string& destination) = 0;
  // Reads a descriptor file and runs the mirror check and the start of the download on the
  // calling thread. The result of reading the descriptor, or E_INVALIDARG.
  virtual HRESULT LoadDescriptorFile(const std::wstring& path, const std::string& destination) = 0;
  // Checks the mirrors, opens the output file and starts the transfers for a parsed descriptor.
  virtual HRESULT BeginDownload(DownloadInfo* info) = 0;
  // Cancels: no further writes, the output file is closed, the dispatcher ends. Returns 0.
  virtual HRESULT Stop() = 0;
  virtual bool IsRunning() = 0;
  // Stores a copy; an empty function clears the callback and answers E_POINTER.
  virtual HRESULT SetCallback(const DownloaderCallback& callback) = 0;
  virtual HRESULT GetProgress(DownloadProgress& progress) = 0;
  // DownloadStatus.
  virtual std::int32_t GetStatus() = 0;
  // Used by transfers started afterwards.
  virtual void SetProxy(const ProxySettings& proxy) = 0;
  // Whether any range was moved to or started on the content-network mirror.
  virtual bool IsCdnUsed() = 0;
  // DownloadError and its name.
  virtual std::int32_t GetError() = 0;
  virtual std::string GetErrorName() = 0;
  // URL of the range whose failure ended the download, or empty.
  virtual std::string GetFailedUrl() = 0;
  // URL of the last re-fetch of a damaged piece, or empty.
  virtual std::string GetRepairUrl() = 0;
  // libcurl result of the range whose failure ended the download.
  virtual std::int32_t GetLastCurlError() = 0;
  // Every descriptor row the mirror check reached, and the rows chosen for downloading.
  virtual std::vector<UrlCfg> GetAllUrlInfos() = 0;
  virtual std::vector<UrlCfg> GetUsedUrls() = 0;
  virtual DomainStat GetCdnStat() = 0;
  virtual std::vector<DomainStat> GetDomainStats() = 0;
  virtual std::vector<CdnSubstitution> GetCdnSubstitutions() = 0;
};

// Makes a downloader with the system's timings (or the given ones); false only when out is
// null or nothing could be made. The caller owns the object.
bool CreateDownloader(IDownloader** out);
bool CreateDownloader(IDownloader** out, const DownloaderSettings& settings);

// Deletes the downloader on a thread of its own (deleting may wait up to 30 s per thread), so
// the caller never waits.
void DeleteInBackground(IDownloader* downloader);

}  // namespace download
