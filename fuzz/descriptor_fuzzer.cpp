// Fuzzes the download descriptor as the setup hands it to the engine (StartFromText): the
// engine's own descriptor step parses the text, reads and checks every field, and goes on to
// the mirror check, which here ranks the mirrors with fake probes (no network: each mirror's URL
// is taken apart as the real probes take it, and it answers at once), and then to the first
// cut of the range table.
// Properties: a descriptor the engine accepts has a size that is not negative, and the first
// ranges cover the file exactly, each on a used mirror.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "download/downloader_curl.h"
#include "download/mirror_ranking.h"
#include "download/range_table.h"
#include "download/url_parts.h"
#include "fuzz/fuzz_environment.h"

namespace {

class OfflineDownloader : public download::DownloaderCurl {
 public:
  static std::shared_ptr<OfflineDownloader> Make() {
    return std::shared_ptr<OfflineDownloader>(new OfflineDownloader());
  }

  // The mirror check without network; stops the start there (E_FAIL) with what it found.
  download::HRESULT CheckDownload(download::DownloadInfo* info) override {
    if (info == nullptr) std::abort();
    checked = *info;
    download::MirrorProbes probes;
    probes.cancelled = [] { return false; };
    probes.is_reachable = [](const std::string& url, std::int32_t& ms) {
      // The pieces of the URL the real probes take: the domain that is pinged and asked for
      // capacity, the host the log shows, the CDN test.
      const std::string domain = download::UrlDomain(url);
      const std::string host = download::EchoHost(domain);
      if (host.size() > domain.size()) std::abort();
      (void)download::UrlHost(url);
      (void)download::UrlHttpLink(url);
      (void)download::IsCdnUrl(url);
      ms = static_cast<std::int32_t>(url.size() % 97);
      return !domain.empty() && url.size() % 5 != 0;
    };
    const std::int64_t size = info->size;
    probes.file_length = [size](const std::string& url) { return url.size() % 7 == 0 ? size + 1 : size; };
    probes.network_not_full = [](const std::string& url) { return url.size() % 11 != 0; };
    probes.examined = [](const download::UrlCfg&) {};
    choice = download::MirrorChoice{};
    ranked = download::RankMirrors(*checked, probes, choice);
    return core::E_FAIL;
  }

  std::optional<download::DownloadInfo> checked;
  download::MirrorChoice choice;
  download::HRESULT ranked = 0;

 private:
  OfflineDownloader() : DownloaderCurl(download::DownloaderSettings{}) {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::shared_ptr<OfflineDownloader> downloader = OfflineDownloader::Make();
  static const std::string destination = fuzz::ScratchFolder() + "/never-written/QuillarSetup.exe";
  downloader->checked.reset();

  // StartFromText hands the text up to its first NUL to the descriptor step on a thread of its
  // own; the step runs here directly so that one input is one synchronous run.
  const char* text = reinterpret_cast<const char*>(data);
  const std::string copy(text, std::find(text, text + size, '\0'));
  downloader->LoadDescriptorText(copy.c_str(), copy.size());
  if (!downloader->checked) return 0;

  const download::DownloadInfo& info = *downloader->checked;
  if (info.size < 0 || std::strlen(info.path) >= download::kPathBufferSize) std::abort();
  if (downloader->ranked != core::S_OK) return 0;
  const std::size_t used = downloader->choice.used.size();
  if (used == 0) std::abort();

  std::int32_t threads_per_url = info.threads_per_url;
  if (threads_per_url < 1 || threads_per_url > 10) threads_per_url = 2;
  const auto cuts = download::CutRanges(static_cast<std::uint64_t>(info.size), used, threads_per_url);
  if (cuts.size() != used * static_cast<std::size_t>(threads_per_url)) std::abort();
  std::int64_t next = 0;
  for (const auto& cut : cuts) {
    if (cut.url_index >= used || cut.start != next || cut.end < cut.start - 1) std::abort();
    next = cut.end + 1;
  }
  if (next != info.size) std::abort();
  return 0;
}
