#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/environment.h"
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

// A block we may write: our own, or, as root started through pkexec, the block of the user who
// asked for the elevation.
bool MayWrite(uid_t owner) {
  const uid_t me = geteuid();
  if (owner == me) return true;
  if (me != 0) return false;
  const auto asked = GetNonEmptyEnv("PKEXEC_UID");
  if (!asked) return false;
  unsigned long uid = 0;
  const auto [end, problem] = std::from_chars(asked->data(), asked->data() + asked->size(), uid);
  return problem == std::errc() && end == asked->data() + asked->size() && uid == owner;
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
  // Exclusive creation, so the block is surely ours with our mode. One already there is left
  // alone: as root we could remove another account's block, and that account would then learn
  // that this name is in use.
  const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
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

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, int* error, bool* map_failed) {
  if (map_failed != nullptr) *map_failed = false;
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
  if (!MayWrite(info.st_uid)) {
    close(fd);
    SetError(error, EPERM);
    return nullptr;
  }
  void* view = MapBlock(fd);
  const int saved = errno;
  close(fd);
  if (view == nullptr) {
    SetError(error, saved);
    if (map_failed != nullptr) *map_failed = true;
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
