/*
 * Writes each log line to standard error at once, and either buffers it in early_ or appends it to
 * the attached log file. AttachFile writes the buffer into the newly opened file first, so the
 * file begins with the lines logged before the install folder was open.
 */
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "tools/sample-product/install_folder.h"
#include "tools/sample-product/install_log.h"

namespace sample_product {

InstallLog::~InstallLog() {
  if (fd_ >= 0) close(fd_);
}

bool InstallLog::AttachFile(const InstallFolder& folder, const std::string& name) {
  int error = 0;
  const int fd = folder.OpenForAppend(name, &error);
  if (fd < 0) {
    // This line goes to early_ when no file is attached yet, so it appears in a file attached
    // later.
    Line("cannot write the log " + folder.path() + "/" + name + ": " + std::strerror(error));
    return false;
  }
  // Attaching again switches to the new file and closes the previous one.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  if (write(fd_, early_.data(), early_.size()) < 0) {
  }
  early_.clear();
  return true;
}

void InstallLog::Line(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp needs 22 characters including " : ", which fits in the 32-byte buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S : ", &local);
  const std::string line = stamp + text + "\n";
  // One write per line, so lines of concurrent writers do not interleave.
  if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
  }
  if (fd_ < 0) {
    early_ += line;
  } else if (write(fd_, line.data(), line.size()) < 0) {
  }
}

}  // namespace sample_product
