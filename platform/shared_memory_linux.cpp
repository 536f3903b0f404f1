#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/shared_memory.h"

namespace platform {
namespace {

bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

void* MapBlock(int fd) {
  void* view = mmap(nullptr, SharedMemory::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : view;
}

}  // namespace

SharedMemory::SharedMemory(std::string name, void* view, bool created)
    : name_(std::move(name)), view_(view), created_(created) {}

SharedMemory::~SharedMemory() {
  munmap(view_, kSize);
  if (created_) shm_unlink(("/" + name_).c_str());
}

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, int* error) {
  if (!ValidName(name)) {
    SetError(error, EINVAL);
    return nullptr;
  }
  const std::string path = "/" + name;
  // Exclusive creation, so the block is surely ours with our mode; a stale block of an earlier
  // run is removed first (only its owner can remove it: shared memory lives in a sticky folder).
  int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST && shm_unlink(path.c_str()) == 0) {
    fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  }
  if (fd < 0) {
    SetError(error, errno);
    return nullptr;
  }
  void* view = nullptr;
  if (ftruncate(fd, static_cast<off_t>(kSize)) == 0) view = MapBlock(fd);
  const int saved = errno;
  close(fd);
  if (view == nullptr) {
    shm_unlink(path.c_str());
    SetError(error, saved);
    return nullptr;
  }
  std::memset(view, 0, kSize);
  return std::unique_ptr<SharedMemory>(new SharedMemory(name, view, true));
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, int* error) {
  if (!ValidName(name)) {
    SetError(error, EINVAL);
    return nullptr;
  }
  const int fd = shm_open(("/" + name).c_str(), O_RDWR, 0);
  if (fd < 0) {
    SetError(error, errno);
    return nullptr;
  }
  // A block shorter than we map would end the process with SIGBUS on the first write.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(kSize)) {
    close(fd);
    SetError(error, EINVAL);
    return nullptr;
  }
  void* view = MapBlock(fd);
  const int saved = errno;
  close(fd);
  if (view == nullptr) {
    SetError(error, saved);
    return nullptr;
  }
  return std::unique_ptr<SharedMemory>(new SharedMemory(name, view, false));
}

void SharedMemory::WriteText(std::string_view text) {
  const std::size_t length = text.size() < kSize - 1 ? text.size() : kSize - 1;
  char* bytes = static_cast<char*>(view_);
  std::memcpy(bytes, text.data(), length);
  bytes[length] = '\0';
}

std::string SharedMemory::ReadText() const {
  const char* bytes = static_cast<const char*>(view_);
  return std::string(bytes, strnlen(bytes, kSize - 1));
}

}  // namespace platform
