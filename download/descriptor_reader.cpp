#include "download/descriptor_reader.h"

#include <cstdio>
#include <cstring>

namespace download {
namespace {

constexpr std::int32_t kNewestVersion = 1;

std::string IndexedKey(const char* format, std::int32_t index) {
  char key[64];
  std::snprintf(key, sizeof(key), format, index);
  return key;
}

}  // namespace

DownloadError ReadDescriptorFields(xml::IXMLParse& document, const std::string& destination, DownloadInfo& info) {
  info = DownloadInfo{};
  // The record keeps the destination in a 260-byte buffer; a longer one would be cut to
  // another file name.
  if (destination.size() >= kPathBufferSize) return ConfigLoadError;
  std::memcpy(info.path, destination.c_str(), destination.size() + 1);
  info.threads_per_url = 2;

  std::int32_t version = 0;
  if (!document.ReadInt("download.version", version)) return ConfigLoadVersionError;
  if (version > kNewestVersion) return NeedUpdateDownload;

  // The size is a byte count below 2^31; a negative one would turn into an enormous unsigned size.
  if (!document.ReadInt("download.size", info.size) || info.size < 0) return ConfigLoadFileSizeError;

  std::int32_t url_count = 0;
  if (!document.ReadInt("download.url.size", url_count) || url_count < 0) return ConfigLoadUrlSizeError;
  for (std::int32_t i = 0; i < url_count && i < static_cast<std::int32_t>(kMaxUrlCount); ++i) {
    std::string url;
    if (!document.ReadString(IndexedKey("download.url.item_%d.value", i), url)) return ConfigLoadUrlError;
    // A URL that does not fit the row would be cut to another address.
    if (url.size() >= kUrlBufferSize) return ConfigLoadUrlError;
    UrlCfg& row = info.urls[static_cast<std::size_t>(i)];
    std::memcpy(row.url, url.c_str(), url.size() + 1);
    row.valid = 1;
  }

  std::int32_t hash_count = 0;
  if (!document.ReadInt("download.hash.size", hash_count) || hash_count < 0) return ConfigLoadHashSizeError;
  for (std::int32_t j = 0; j < hash_count; ++j) {
    std::string digest;
    if (!document.ReadString(IndexedKey("download.hash.item_%d.value", j), digest)) return ConfigLoadHashError;
    if (j == 0) {
      info.file_hash = std::move(digest);
    } else {
      info.piece_hashes.push_back(std::move(digest));
    }
  }
  return NoError;
}

}  // namespace download
