/*
 * Writes, opens and reads files meant for the current user alone, and makes private folders.
 * WritePrivateFile writes to a new file beside the target and renames it over the target, so
 * readers see either the old content or the new content whole. The open functions refuse a link as
 * the last path part, keep the descriptor out of started programs, and give new files mode 0600.
 * OpenOwnFileForReading checks type, owner and size on the descriptor it opened, so what it checks
 * is what it hands out.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/private_file.h"

namespace platform {

bool WritePrivateFile(const std::wstring& path, std::string_view data) {
  const std::string target = NativePath(path);
  if (target.empty()) return false;
  // The temporary file sits in the target's own folder, because rename cannot move a file between
  // file systems.
  std::vector<char> temp(target.begin(), target.end());
  for (char c : std::string_view(".XXXXXX")) temp.push_back(c);
  // mkostemp replaces the X's in place, so it needs a writable, NUL-terminated buffer; for example
  // "/a/cache" becomes "/a/cache.XXXXXX".
  temp.push_back('\0');
  // mkostemp creates the file with mode 0600 whatever the umask; no program we start inherits it.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  // A short write advances done and writes the rest; a call interrupted by a signal (EINTR) is
  // retried.
  for (std::size_t done = 0; ok && done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      ok = false;
    }
  }
  // Each step is called before "&& ok" is tested, so a failed write still closes the descriptor,
  // and ok keeps the first failure.
  ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // rename replaces the target in one step; on any failure only the temporary file is removed and
  // the target stays as it was.
  if (ok && ::rename(temp.data(), target.c_str()) == 0) return true;
  ::unlink(temp.data());
  return false;
}

std::FILE* OpenPrivateFileForAppend(const std::string& native_path) {
  // Mode 0600 applies only when the file is created; an existing file keeps its mode.
  const int fd = ::open(native_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    // close may overwrite errno, so fdopen's error is put back for the caller.
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}

std::FILE* CreatePrivateFile(const std::string& native_path) {
  const int fd = ::open(native_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return nullptr;
  // O_TRUNC keeps an existing file's mode, so fchmod sets 0600 either way; if fchmod fails, errno
  // is its error and fdopen is not called.
  std::FILE* file = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return file;
}

// On success only *size is set; on failure only *why is set and nullptr is returned.
std::FILE* OpenOwnFileForReading(const std::string& native_path, std::uint64_t max_size, std::uint64_t* size,
                                 std::string* why) {
  // O_NONBLOCK: a FIFO planted at the path would otherwise block the open for ever.
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *why = errno == ELOOP ? std::string("it is a link") : std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "it is not a regular file";
  } else if (st.st_uid != ::geteuid()) {
    problem = "it belongs to user " + std::to_string(st.st_uid);
  } else if (static_cast<std::uint64_t>(st.st_size) > max_size) {
    problem = "it is larger than " + std::to_string(max_size) + " bytes";
  }
  std::FILE* file = nullptr;
  if (problem.empty()) {
    // O_NONBLOCK is cleared again so that later reads through the FILE block as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (file = ::fdopen(fd, "rb")) == nullptr) {
      problem = std::strerror(errno);
    }
  }
  // A null file covers both a problem found by the checks and a failed fcntl or fdopen; the
  // descriptor is closed in both cases.
  if (file == nullptr) {
    ::close(fd);
    *why = problem;
    return nullptr;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

// mkdtemp makes the folder with mode 0700 and replaces the six X's with random characters. The
// prefix begins the new folder's name; for example "/tmp/app-" gives "/tmp/app-" followed by six
// characters. It returns an empty string on failure.
std::wstring MakePrivateFolder(const std::wstring& path_prefix) {
  std::string templ = NativePath(path_prefix) + "XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) return L"";
  return NarrowToWide(templ, CodePage::kAnsi);
}

}  // namespace platform
