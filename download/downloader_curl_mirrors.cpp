// DownloaderCurl: the mirror check before the download, the choice of another mirror during
// it, and the reports about the mirrors afterwards.
#include "core/log.h"
#include "download/curl_requests.h"
#include "download/downloader_curl.h"
#include "download/mirror_ranking.h"
#include "download/proxy_settings.h"
#include "download/range_table.h"
#include "download/url_parts.h"
#include "platform/desktop_proxy.h"
#include "platform/system_profile.h"
#include "util/auto_mutex.h"

namespace download {
namespace {

constexpr std::uint32_t kFirstVersionWithEchoCheck = 10;

// A capacity answer counts when it has at least two characters and starts with "1".
bool SaysNotFull(const std::string& body) { return body.size() >= 2 && body[0] == '1'; }

}  // namespace

HRESULT DownloaderCurl::CheckDownload(DownloadInfo* info) {
  if (info == nullptr) return core::E_FAIL;
  {
    util::AutoMutex guard(lock_);
    used_urls_.clear();
    all_url_infos_.clear();
    cdn_row_ = UrlCfg{};
    // The desktop's settings may have changed since the last download.
    desktop_proxies_.clear();
    Publish();
  }
  cdn_used_ = false;

  MirrorProbes probes;
  probes.cancelled = [this] { return cancelled_.load(); };
  probes.is_reachable = [this](const std::string& url, std::int32_t& ms) { return IsReachable(url, ms); };
  probes.file_length = [this](const std::string& url) { return GetDownloadFileLenth(url); };
  probes.network_not_full = [this](const std::string& url) { return GetNetworkNotFull(url); };
  probes.examined = [this](const UrlCfg& row) {
    util::AutoMutex guard(lock_);
    all_url_infos_.push_back(row);
    Publish();
  };
  MirrorChoice choice;
  const HRESULT hr = RankMirrors(*info, probes, choice);
  if (hr == core::E_ABORT) return hr;
  util::AutoMutex guard(lock_);
  used_urls_ = choice.used;
  if (choice.cdn_known) cdn_row_ = choice.cdn;
  Publish();
  return hr;
}

bool DownloaderCurl::IsReachable(const std::string& url, std::int32_t& round_trip_ms) {
  // Systems before Windows 10 are not pinged: every mirror counts as reachable at once.
  if (platform::GetOsVersion().major < kFirstVersionWithEchoCheck) {
    round_trip_ms = 0;
    return true;
  }
  const std::string domain = UrlDomain(url);
  if (domain.empty()) return false;
  // An echo says nothing about a mirror reached through a proxy: a machine whose network lets
  // only its proxy out would lose every mirror to the CDN reserve. The length request, which
  // takes the proxy, decides instead.
  ProxySettings proxy;
  {
    util::AutoMutex guard(lock_);
    proxy = proxy_;
  }
  const std::string desktop = ExplicitProxyApplies(proxy) ? std::string() : DesktopProxyOf(url);
  if (const std::string route = ProxyRouteForLogFrom(proxy, desktop); !route.empty()) {
    core::LogPrintf("Download : IsReachable(%s) through the proxy %s: no echo, the length request decides.\n",
                    domain.c_str(), route.c_str());
    round_trip_ms = 0;
    return true;
  }
  // The domain may carry a port; an echo goes to the host alone.
  const platform::EchoResult echo = pinger_->Echo(EchoHost(domain), settings_.echo_timeout_ms);
  if (echo.socket_error != 0) core::LogPrintf("WSASocket() failed: %d\n", echo.socket_error);
  if (!echo.ok) return false;
  round_trip_ms = static_cast<std::int32_t>(echo.round_trip_ms);
  return true;
}

bool DownloaderCurl::GetNetworkNotFull(const std::string& url) {
  if (IsCdnUrl(url)) return true;
  const std::string host = UrlDomain(url);
  if (host.empty()) return false;
  for (const char* scheme : {"https://", "http://"}) {
    const std::string body = GetUrlText(scheme + host + "/flag.php");
    core::LogPrintf("Download : GetNetworkNotFull IP(%s), Result(%s).\n", host.c_str(), body.c_str());
    if (SaysNotFull(body)) return true;
  }
  return false;
}

std::int64_t DownloaderCurl::GetDownloadFileLenth(const std::string& url) {
  ProxySettings proxy;
  {
    util::AutoMutex guard(lock_);
    proxy = proxy_;
  }
  const std::string desktop = ExplicitProxyApplies(proxy) ? std::string() : DesktopProxyOf(url);
  std::int32_t result = 0;
  const std::int64_t length =
      QueryContentLength(url, proxy, settings_.length_query_timeout_s, &cancelled_, &result, &desktop);
  core::LogPrintf("Download_GetDownloadFileLenth : result(%lld), url_err(%d).\n", static_cast<long long>(length),
                  result);
  return length;
}

std::string DownloaderCurl::GetUrlText(const std::string& url) {
  ProxySettings proxy;
  {
    util::AutoMutex guard(lock_);
    proxy = proxy_;
  }
  const std::string desktop = ExplicitProxyApplies(proxy) ? std::string() : DesktopProxyOf(url);
  return QueryUrlText(url, settings_.text_query_timeout_s, &cancelled_, proxy, &desktop);
}

std::string DownloaderCurl::DesktopProxyOf(const std::string& url) {
  const std::size_t scheme = url.find("//");
  const std::size_t path = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 2);
  const std::string origin = url.substr(0, path);
  {
    util::AutoMutex guard(lock_);
    if (const auto it = desktop_proxies_.find(origin); it != desktop_proxies_.end()) return it->second;
  }
  // Without the download lock: the transfers write on while the resolver works. Only a mirror
  // the check never asked about (none, normally) is looked up by a caller holding the lock.
  std::string found = settings_.desktop_proxy ? settings_.desktop_proxy(url) : platform::DesktopProxyFor(url);
  util::AutoMutex guard(lock_);
  return desktop_proxies_.emplace(origin, std::move(found)).first->second;
}

std::optional<std::string> DownloaderCurl::GetBestURL(const std::string* avoid) {
  util::AutoMutex guard(lock_);
  auto url = FastestOtherUrl(items_, avoid, silent_urls_, stalled_ids_);
  if (url && IsCdnUrl(*url)) cdn_used_ = true;
  return url;
}

void DownloaderCurl::AddSubstitution(const std::string& previous_url, std::int32_t kind) {
  util::AutoMutex guard(lock_);
  substitutions_.push_back(CdnSubstitution{UrlDomain(previous_url), kind});
  Publish();
}

// The reports answer from the published copy: they never wait for the download lock.

std::vector<UrlCfg> DownloaderCurl::GetAllUrlInfos() { return ReadPublished().all_url_infos; }

std::vector<UrlCfg> DownloaderCurl::GetUsedUrls() { return ReadPublished().used_urls; }

std::vector<DomainStat> DownloaderCurl::GetDomainStats() {
  const Published published = ReadPublished();
  return SumDomainStats(published.progress.items, published.used_urls, CurlErrorText);
}

DomainStat DownloaderCurl::GetCdnStat() { return SumCdnStat(ReadPublished().progress.items, CurlErrorText); }

std::vector<CdnSubstitution> DownloaderCurl::GetCdnSubstitutions() { return ReadPublished().substitutions; }

}  // namespace download
