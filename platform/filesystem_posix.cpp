/*
 * Implements the file-system primitives with POSIX calls, converting each wide path to its narrow
 * form through the ANSI code page first. Existence checks go through stat and so follow links,
 * while IsSymbolicLink and ListDirectory's fallback use lstat and see the link itself. Each
 * function turns a failed system call into false, nullopt or an empty string and reports no errno.
 */
#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/codepage.h"

namespace platform {

std::string NativePath(std::wstring_view path) { return WideToNarrow(path, CodePage::kAnsi); }

// Mode 0755 is reduced by the process umask; an existing directory makes mkdir fail, so this
// returns false then.
bool MakeDirectory(const std::wstring& path) { return ::mkdir(NativePath(path).c_str(), 0755) == 0; }

namespace {
bool Stat(const std::wstring& path, struct stat& st) { return ::stat(NativePath(path).c_str(), &st) == 0; }
}  // namespace

bool PathExists(const std::wstring& path) {
  struct stat st;
  return Stat(path, st);
}

bool DirectoryExists(const std::wstring& path) {
  struct stat st;
  return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool FileExists(const std::wstring& path) {
  struct stat st;
  // Anything that is not a directory counts here, devices, pipes and sockets included.
  return Stat(path, st) && !S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::wstring& path) {
  struct stat st;
  return ::lstat(NativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<std::vector<DirEntry>> ListDirectory(const std::wstring& path) {
  const std::string native = NativePath(path);
  DIR* dir = ::opendir(native.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<DirEntry> entries;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // Some file systems report DT_UNKNOWN; the fallback lstat does not follow links, so a link to
    // a folder is reported as not a directory, as DT_LNK would be.
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::lstat((native + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({NarrowToWide(e->d_name, CodePage::kAnsi), is_dir});
  }
  ::closedir(dir);
  return entries;
}

bool MakeExecutableForReaders(const std::wstring& path) {
  // O_NONBLOCK: a pipe put there must not hold us up.
  const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (ok) {
    const mode_t read_bits = status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    // Each read bit shifted right by two becomes the execute bit of the same class: 0644 gives
    // 0755, 0640 gives 0750, 0600 gives 0700. Masking with 07777 keeps the setuid, setgid and
    // sticky bits.
    ok = ::fchmod(fd, (status.st_mode & 07777) | (read_bits >> 2) | S_IXUSR) == 0;
  }
  ::close(fd);
  return ok;
}

bool DeleteFile(const std::wstring& path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool RemoveDirectory(const std::wstring& path) { return ::rmdir(NativePath(path).c_str()) == 0; }

std::optional<std::uint64_t> FileSize(const std::wstring& path) {
  struct stat st;
  if (!Stat(path, st) || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> FreeDiskBytes(const std::wstring& path) {
  std::string native = NativePath(path);
  if (native.empty()) return std::nullopt;
  // Walk up to the nearest folder that exists: the destination is often not created yet.
  for (;;) {
    struct statvfs vfs;
    if (::statvfs(native.c_str(), &vfs) == 0) {
      // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
      return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    }
    // Only a missing component moves the walk upward; any other error, such as denied access, ends
    // it with nullopt.
    if (errno != ENOENT && errno != ENOTDIR) return std::nullopt;
    const auto slash = native.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    // Cutting at the last slash climbs one level, and a slash at index 0 leaves the root. A
    // relative path with no slash left gives nullopt.
    native = slash == 0 ? "/" : native.substr(0, slash);
  }
}

std::wstring ModuleFileName() {
  char buf[PATH_MAX];
  // readlink does not terminate its output, so the returned length n bounds the view; a failed
  // read gives an empty path.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return L"";
  return NarrowToWide(std::string_view(buf, static_cast<std::size_t>(n)), CodePage::kAnsi);
}

}  // namespace platform
