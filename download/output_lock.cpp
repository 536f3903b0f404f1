#include "download/output_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace download {

OutputLock::~OutputLock() { Release(); }

bool OutputLock::Take(const std::string& path, bool create) {
  Release();
  // Non-blocking: opening a FIFO put in the output's place must not hang the download.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0644);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // the whole file, however long it grows
  if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error == EAGAIN || error == EACCES ? EBUSY : error;
    return false;
  }
  fd_ = fd;
  return true;
}

bool OutputLock::Covers(int fd) const {
  struct stat locked {};
  struct stat other {};
  return fd_ >= 0 && ::fstat(fd_, &locked) == 0 && ::fstat(fd, &other) == 0 && locked.st_dev == other.st_dev &&
         locked.st_ino == other.st_ino;
}

void OutputLock::Release() {
  // Closing the lock's only descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace download
