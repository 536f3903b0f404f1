/*
 * JFile wraps one buffered standard stream. Open turns the kRead and kWrite flags into an fopen
 * mode, always binary and close-on-exec, and creates the parent folders before writing. Every
 * other method reports failure (0, −1 or false) when no file is open.
 */
#include "util/jfile.h"

#include "platform/filesystem.h"

namespace util {

bool JFile::Open(const std::wstring& path, std::uint32_t flags) {
  // Reopening first closes any stream the object already holds.
  Close();
  const bool read = (flags & kRead) != 0;
  const bool write = (flags & kWrite) != 0;
  if (!read && !write) return false;
  const std::string native = platform::NativePath(path);
  if (write) {
    const auto slash = path.find_last_of(platform::kPathSeparator);
    // slash > 0 skips a separator at index 0, so a path directly under the root creates no
    // folders.
    if (slash != std::wstring::npos && slash > 0) platform::CreateDirectories(path.substr(0, slash));
  }
  // "e": close-on-exec, so no program we start inherits the file.
  if (read && write) {
    file_ = std::fopen(native.c_str(), "r+be");
    // "r+" fails when the file is missing; "w+" then creates it. Because this only runs when the
    // file is missing, nothing gets truncated.
    if (file_ == nullptr) file_ = std::fopen(native.c_str(), "w+be");
  } else {
    // kText and kBinary are never read here; every mode is binary.
    file_ = std::fopen(native.c_str(), read ? "rbe" : "wbe");
  }
  return file_ != nullptr;
}

void JFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

std::size_t JFile::Read(void* buffer, std::size_t size) {
  return file_ == nullptr ? 0 : std::fread(buffer, 1, size, file_);
}

std::size_t JFile::Write(const void* data, std::size_t size) {
  return file_ == nullptr ? 0 : std::fwrite(data, 1, size, file_);
}

bool JFile::Seek(std::int64_t offset, int origin) {
  return file_ != nullptr && fseeko(file_, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t JFile::Tell() { return file_ == nullptr ? -1 : static_cast<std::int64_t>(ftello(file_)); }

std::int64_t JFile::Size() {
  if (file_ == nullptr) return -1;
  // The current position is saved and restored, so asking for the size does not move later reads
  // or writes.
  const off_t here = ftello(file_);
  if (fseeko(file_, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(file_);
  fseeko(file_, here, SEEK_SET);
  return static_cast<std::int64_t>(size);
}

bool JFile::Flush() { return file_ != nullptr && std::fflush(file_) == 0; }

}  // namespace util
