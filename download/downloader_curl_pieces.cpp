// DownloaderCurl: hashing pieces while they arrive. A transfer that fills a 1 MiB piece wakes
// the piece thread, which reads the piece back from the file and keeps its digest; when the
// last transfer ends, the verification only has to hash the few pieces filled last instead of
// reading the whole file, and it knows which pieces differ without a pass over the pieces. Any
// doubt (a piece written twice, a short write, a descriptor whose piece count does not fit the
// size) leaves the verification to the passes over the whole file. A piece whose digest differs
// is fetched again at once from another mirror, while the rest of the file still downloads.
#include <chrono>

#include "core/log.h"
#include "download/downloader_curl.h"
#include "download/file_digests.h"
#include "download/piece_backlog.h"
#include "util/auto_mutex.h"

namespace download {
namespace {

// The piece thread looks at the running flag at least this often, whoever forgets to wake it.
constexpr auto kPieceWaitSlice = std::chrono::milliseconds(200);

}  // namespace

void DownloaderCurl::PieceHashThread() {
  std::uint64_t seen = 0;
  while (running_) {
    {
      std::unique_lock<std::mutex> wait(wake_lock_);
      pieces_wake_.wait_for(wait, kPieceWaitSlice, [&] { return !running_ || piece_signals_ != seen; });
      seen = piece_signals_;
    }
    while (running_) {
      PieceLedger::FullPiece piece;
      std::string path;
      {
        util::AutoMutex guard(lock_);
        const auto full = pieces_.TakeFull();
        if (!full) break;
        piece = *full;
        // The piece's last bytes may still wait in the output stream's buffer.
        if (file_ != nullptr) std::fflush(file_);
        path = info_.path;
      }
      // Read without the lock: the transfers go on writing the other pieces meanwhile.
      const auto digest = PieceDigestAt(path, piece.piece);
      util::AutoMutex guard(lock_);
      if (digest) {
        pieces_.StoreDigest(piece, *digest);
        CheckArrivedPiece(piece.piece);
      }
    }
  }
}

std::optional<std::vector<std::size_t>> DownloaderCurl::PiecesDifferingWhileDownloading() {
  util::AutoMutex guard(lock_);
  if (!pieces_.Trusted() || !pieces_.AllFull() || pieces_.PieceCount() != info_.piece_hashes.size()) {
    return std::nullopt;
  }
  // The pieces filled last (and any the piece thread is still reading) are hashed here, on two
  // threads at once; the caller has flushed the output stream. They leave the piece thread's
  // queue, so it does not read them again afterwards.
  while (pieces_.TakeFull()) {
  }
  const std::vector<std::size_t> backlog = pieces_.FullWithoutDigest();
  const auto found = HashPieceBacklog(info_.path, backlog);
  for (std::size_t i = 0; i < backlog.size(); ++i) {
    if (!found[i]) return std::nullopt;
    pieces_.StoreDigest(pieces_.Current(backlog[i]), *found[i]);
  }
  std::vector<std::size_t> differing;
  const auto& digests = pieces_.Digests();
  for (std::size_t k = 0; k < digests.size(); ++k) {
    if (digests[k] != info_.piece_hashes[k]) differing.push_back(k);
  }
  return differing;
}

void DownloaderCurl::CheckArrivedPiece(std::size_t piece) {
  util::AutoMutex guard(lock_);
  // Only a ledger that vouches for its digests may send a piece to be fetched again; otherwise
  // the verification at the end decides, as it always has the last word.
  if (!running_ || ended_ || gave_up_ || !pieces_.Trusted()) return;
  if (pieces_.PieceCount() != info_.piece_hashes.size() || piece >= pieces_.PieceCount()) return;
  const std::string& digest = pieces_.Digests()[piece];
  if (digest.empty() || digest == info_.piece_hashes[piece]) return;
  // Whoever wrote it is not asked for it again (QueueRepair blames the same writers).
  repairs_.Blame(piece);
  if (!CanRepair(piece)) {
    core::LogPrintf("Download_PieceCheck : piece (%d) differs, no mirror left to fetch it again now.\n",
                    static_cast<int>(piece));
    return;
  }
  core::LogPrintf("Download_PieceCheck : piece (%d) differs while downloading, fetching it again.\n",
                  static_cast<int>(piece));
  QueueRepair(piece);
  StartQueuedRepairs();
}

}  // namespace download
