// ResumeRehash: hashing the pieces an earlier download left in the output while the mirror
// check runs, instead of after it.
//
// A resumed start used to check the mirrors (echo, length and capacity requests: round trips
// and waits) and only then read back what is on disk; the two need neither each other nor the
// same resources. Start begins the hashing on a thread of its own when the output looks
// resumable (its ".resume" record beside it, a regular file no longer than the descriptor's
// size); OpenOutputForResume then takes the answer (Take) instead of hashing, after making its
// own checks of the record as before.
//
// The answer is taken only if the file is still the one that was hashed: its identity, size,
// change and modification times are read before the hashing and again at Take, and any
// difference (another run wrote to it meanwhile) discards the answer, so the file is hashed
// again where it is opened. The engine owns an output alone from there on; bytes it keeps are
// always bytes that matched their digests as they are on disk.
//
// Used by one thread (the descriptor thread); the hashing thread is joined by Take or the
// destructor, which stops it early when the answer is no longer wanted.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "download/download_types.h"

namespace download {

class ResumeRehash {
 public:
  ResumeRehash() = default;
  ~ResumeRehash();
  ResumeRehash(const ResumeRehash&) = delete;
  ResumeRehash& operator=(const ResumeRehash&) = delete;

  // Starts hashing info.path when it looks resumable; cancelled (the downloader's flag) stops
  // it, and must outlive this object.
  void Start(const DownloadInfo& info, const std::atomic<bool>& cancelled);
  bool Started() const { return worker_.joinable() || taken_; }

  // Waits for the hashing. Per piece: the bytes on disk match its digest (empty: none do, or
  // the piece count does not fit the size). nullopt when nothing was started, the hashing
  // failed or was stopped, or the file changed since it began.
  std::optional<std::vector<bool>> Take();

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
  };
  static std::optional<Stamp> StampOf(const char* path);
  static bool Same(const Stamp& a, const Stamp& b);

  std::string path_;
  Stamp stamp_;
  std::atomic<bool> abandon_{false};
  std::optional<std::vector<bool>> answer_;
  std::thread worker_;
  bool taken_ = false;
};

}  // namespace download
