// OutputLock: one download at a time per output file. Two runs on one output (a second setup,
// setup-download started twice, a new downloader while the last one still writes) would
// otherwise empty and re-hash the file under each other's transfers, and the first could end
// verified by digests of bytes that are no longer there.
//
// The lock is an open-file-description lock (F_OFD_SETLK) over the whole output file itself,
// taken before the file is emptied or its pieces hashed again, and held until the download's
// outcome. It sits on the output rather than on a file beside it: emptying the output keeps its
// inode (and so the lock), nothing is left behind, and the ".resume" record, which is replaced
// by a rename whenever it is written, could not carry a lock. Being a lock of the open file
// description, it also keeps two downloaders of one process apart, and it is released when the
// process ends, however it ends.
//
// Not thread-safe: the downloader keeps it under the download lock.
#pragma once

#include <memory>
#include <string>

namespace download {

class OutputLock {
 public:
  OutputLock() = default;
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

  // Takes the lock on path, creating an empty file (0644, the umask permitting) when there is
  // none and create is set; a symbolic link is not followed and only a regular file is locked.
  // False with errno: EBUSY when another download holds the output, ENOENT when there is no
  // file and create is not set, else why the file could not be opened.
  bool Take(const std::string& path, bool create = true);
  // The same file as the descriptor's (the output the download opened is the one locked).
  bool Covers(int fd) const;
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace download
