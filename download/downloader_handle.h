// DownloaderHandle: the IDownloader that CreateDownloader hands out. It owns a DownloaderCurl
// together with that downloader's threads; deleting the handle runs the downloader's shutdown
// (stop, then bounded waits for its threads), after which any thread still running keeps the
// downloader alive on its own until it ends.
//
// Used on the owner's thread; every operation is the downloader's.
#pragma once

#include <memory>

#include "download/downloader_curl.h"

namespace download {

class DownloaderHandle : public IDownloader {
 public:
  explicit DownloaderHandle(std::shared_ptr<DownloaderCurl> downloader) : downloader_(std::move(downloader)) {}
  ~DownloaderHandle() override;
  DownloaderHandle(const DownloaderHandle&) = delete;
  DownloaderHandle& operator=(const DownloaderHandle&) = delete;

  // The downloader itself, for its own operations (tests, diagnostics).
  const std::shared_ptr<DownloaderCurl>& downloader() const { return downloader_; }

  HRESULT StartFromText(const char* text, std::size_t length, const std::string& destination) override {
    return downloader_->StartFromText(text, length, destination);
  }
  HRESULT StartFromUrl(const std::string& url, const std::string& destination) override {
    return downloader_->StartFromUrl(url, destination);
  }
  HRESULT LoadDescriptorFile(const std::wstring& path, const std::string& destination) override {
    return downloader_->LoadDescriptorFile(path, destination);
  }
  HRESULT BeginDownload(DownloadInfo* info) override { return downloader_->BeginDownload(info); }
  HRESULT Stop() override { return downloader_->Stop(); }
  bool IsRunning() override { return downloader_->IsRunning(); }
  HRESULT SetCallback(const DownloaderCallback& callback) override { return downloader_->SetCallback(callback); }
  HRESULT GetProgress(DownloadProgress& progress) override { return downloader_->GetProgress(progress); }
  std::int32_t GetStatus() override { return downloader_->GetStatus(); }
  void SetProxy(const ProxySettings& proxy) override { downloader_->SetProxy(proxy); }
  bool IsCdnUsed() override { return downloader_->IsCdnUsed(); }
  std::int32_t GetError() override { return downloader_->GetError(); }
  std::string GetErrorName() override { return downloader_->GetErrorName(); }
  std::string GetFailedUrl() override { return downloader_->GetFailedUrl(); }
  std::string GetRepairUrl() override { return downloader_->GetRepairUrl(); }
  std::int32_t GetLastCurlError() override { return downloader_->GetLastCurlError(); }
  std::vector<UrlCfg> GetAllUrlInfos() override { return downloader_->GetAllUrlInfos(); }
  std::vector<UrlCfg> GetUsedUrls() override { return downloader_->GetUsedUrls(); }
  DomainStat GetCdnStat() override { return downloader_->GetCdnStat(); }
  std::vector<DomainStat> GetDomainStats() override { return downloader_->GetDomainStats(); }
  std::vector<CdnSubstitution> GetCdnSubstitutions() override { return downloader_->GetCdnSubstitutions(); }

 private:
  std::shared_ptr<DownloaderCurl> downloader_;
};

}  // namespace download
