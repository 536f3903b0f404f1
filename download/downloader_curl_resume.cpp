// DownloaderCurl: continuing an earlier download of the same descriptor. The pieces the output
// file already holds with the right digest (found when it was opened, see partial_download.h)
// count as written and hashed; only the missing pieces are cut into the first ranges.
#include <algorithm>

#include "core/log.h"
#include "download/downloader_curl.h"
#include "download/partial_download.h"
#include "util/auto_mutex.h"

namespace download {

std::vector<RangeCut> DownloaderCurl::CutAroundKeptPieces(std::size_t url_count, std::int32_t threads_per_url) {
  util::AutoMutex guard(lock_);
  std::vector<bool> present = std::move(present_pieces_);
  present_pieces_.clear();
  if (present.size() != info_.piece_hashes.size()) present.clear();
  auto cuts = CutMissingRanges(file_size_, url_count, threads_per_url, present);
  std::uint64_t kept = 0;
  for (std::size_t k = 0; k < present.size(); ++k) {
    if (!present[k]) continue;
    const std::int64_t first = static_cast<std::int64_t>(k) * kPieceSize;
    const auto length = static_cast<std::uint64_t>(std::min<std::int64_t>(kPieceSize, info_.size - first));
    // The piece was hashed from the disk a moment ago: it is full and its digest is known, so
    // neither the piece thread nor the verification reads it again.
    if (pieces_.Written(first, length) != 0) {
      if (const auto full = pieces_.TakeFull()) pieces_.StoreDigest(*full, info_.piece_hashes[k]);
    }
    kept += length;
  }
  if (kept != 0) {
    bytes_written_ = std::min<std::uint64_t>(kept, file_size_);
    core::LogPrintf("Download_Resume : %llu of %llu bytes kept, %d ranges for the rest.\n",
                    static_cast<unsigned long long>(kept), static_cast<unsigned long long>(file_size_),
                    static_cast<int>(cuts.size()));
  }
  return cuts;
}

}  // namespace download
