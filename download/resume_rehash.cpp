/*
 * Hashes the pieces of a resumable output on a worker thread and hands the result to Take only if
 * the file's stat stamp is unchanged. Start checks the descriptor and the file, records the path
 * and stamp, then launches the worker, which passes abandon_ and the caller's flag to
 * FindKeptPieces as its stop check. Take joins the worker, stamps the file again and compares. The
 * destructor sets abandon_ before joining.
 */
#include "download/resume_rehash.h"

#include <pthread.h>
#include <unistd.h>

#include <string>

#include "core/log.h"
#include "download/kept_pieces.h"
#include "download/partial_download.h"

namespace download {

ResumeRehash::~ResumeRehash() {
  // Set before the join so the worker's stop check sees it and the join does not wait for a full
  // hash.
  abandon_ = true;
  if (worker_.joinable()) worker_.join();
}

std::optional<ResumeRehash::Stamp> ResumeRehash::StampOf(const char* path) {
  struct stat status {};
  if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  Stamp stamp;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modified = status.st_mtim;
  stamp.changed = status.st_ctim;
  return stamp;
}

bool ResumeRehash::Same(const Stamp& a, const Stamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

void ResumeRehash::Start(const DownloadInfo& info, const std::atomic<bool>& cancelled) {
  // Start runs at most once per object: a live worker or an answer already taken makes it do
  // nothing.
  if (worker_.joinable() || taken_) return;
  const auto size = static_cast<std::uint64_t>(info.size);
  const std::size_t count = info.piece_hashes.size();
  // The digest count must equal the piece count rounded up, e.g. a size of 4 * kPieceSize + 1
  // needs 5 digests.
  if (size == 0 || count != static_cast<std::size_t>((size + kPieceSize - 1) / kPieceSize)) return;
  path_ = info.path;
  if (::access(ResumeRecordPath(path_).c_str(), F_OK) != 0) return;
  const auto stamp = StampOf(info.path);
  // An empty file, or one longer than the descriptor's size, is not hashed; a shorter one is.
  if (!stamp || stamp->size <= 0 || static_cast<std::uint64_t>(stamp->size) > size) return;
  // Stamped before the worker starts, so a write during hashing changes the times Take compares.
  stamp_ = *stamp;
  // The digests are copied into the worker, so info is not read after Start returns; cancelled is
  // held by reference.
  worker_ = std::thread([this, size, digests = info.piece_hashes, &cancelled] {
    ::pthread_setname_np(::pthread_self(), "resume-rehash");
    const auto kept = FindKeptPieces(path_, size, digests, [&] { return abandon_.load() || cancelled.load(); });
    if (!kept) return;
    core::LogPrintf("Download_Resume : %llu bytes read again, %d pieces in holes (beside the mirror check).\n",
                    static_cast<unsigned long long>(kept->bytes_read), static_cast<int>(kept->hole_pieces));
    // answer_ is written only here; the join in Take orders this write before the read.
    answer_ = kept->present;
  });
}

std::optional<std::vector<bool>> ResumeRehash::Take() {
  // Not joinable when nothing started or after an earlier Take, so a second Take gives nullopt.
  if (!worker_.joinable()) return std::nullopt;
  worker_.join();
  taken_ = true;
  const auto now = StampOf(path_.c_str());
  if (!answer_ || !now || !Same(*now, stamp_)) {
    if (answer_) core::LogPrintf("Download_Resume : the output changed while it was hashed; hashing it again.\n");
    return std::nullopt;
  }
  return std::move(answer_);
}

}  // namespace download
