#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/move_tree.h"

namespace platform {
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool Fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

std::vector<std::string> Names(int folder) {
  std::vector<std::string> names;
  const int copy = ::dup(folder);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool CopyFile(int from_folder, int into_folder, const std::string& name, const struct stat& st, const std::string& path,
              std::string* why) {
  Fd in(::openat(from_folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  Fd out(
      ::openat(into_folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
  if (!in.ok() || !out.ok()) return Fail(why, "cannot copy " + path + ": " + std::strerror(errno));
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(why, "cannot read " + path + ": " + std::strerror(errno));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(why, "cannot write " + path + ": " + std::strerror(errno));
      done += w;
    }
  }
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ::fchmod(out.get(), st.st_mode & 07777);
  ::futimens(out.get(), times);
  ::unlinkat(from_folder, name.c_str(), 0);
  return true;
}

bool MoveEntries(int from_folder, int into_folder, const std::string& where, std::string* why) {
  for (const auto& name : Names(from_folder)) {
    const std::string path = where + "/" + name;
    struct stat st;
    if (::fstatat(from_folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return Fail(why, "cannot read " + path + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return Fail(why, path + " is neither a folder nor a file");
    struct stat there;
    const bool exists = ::fstatat(into_folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(there.st_mode)) return Fail(why, path + " is a link in the output folder");
    if (exists && S_ISDIR(there.st_mode) != S_ISDIR(st.st_mode)) {
      return Fail(why, path + " is a folder on one side and a file on the other");
    }
    if (!exists || !S_ISDIR(st.st_mode)) {
      if (::renameat(from_folder, name.c_str(), into_folder, name.c_str()) == 0) continue;
      if (errno != EXDEV) return Fail(why, "cannot move " + path + ": " + std::strerror(errno));
      if (S_ISREG(st.st_mode)) {
        if (!CopyFile(from_folder, into_folder, name, st, path, why)) return false;
        continue;
      }
      if (::mkdirat(into_folder, name.c_str(), st.st_mode & 07777) != 0) {
        return Fail(why, "cannot make " + path + ": " + std::strerror(errno));
      }
    }
    Fd from_child(::openat(from_folder, name.c_str(), kOpenFolder));
    Fd into_child(::openat(into_folder, name.c_str(), kOpenFolder));
    if (!from_child.ok() || !into_child.ok()) return Fail(why, "cannot open " + path + ": " + std::strerror(errno));
    if (!MoveEntries(from_child.get(), into_child.get(), path, why)) return false;
    ::unlinkat(from_folder, name.c_str(), AT_REMOVEDIR);
  }
  return true;
}

// Removes every entry of the folder, going down into folders by descriptor. Carries on past
// an entry that cannot be removed; *why keeps the first (it starts empty).
bool RemoveEntries(int folder, const std::string& where, std::string* why) {
  bool all = true;
  auto note = [&](const std::string& text) {
    if (why->empty()) *why = text;
    all = false;
  };
  for (const auto& name : Names(folder)) {
    const std::string path = where + "/" + name;
    if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR) {
      note("cannot remove " + path + ": " + std::strerror(errno));
      continue;
    }
    Fd child(::openat(folder, name.c_str(), kOpenFolder));
    if (!child.ok()) {
      // Swapped for a link or a file since: removed as what it is now, never followed.
      if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(folder, name.c_str(), 0) == 0) continue;
      if (errno != ENOENT) note("cannot open " + path + ": " + std::strerror(errno));
      continue;
    }
    if (!RemoveEntries(child.get(), path, why)) all = false;
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      note("cannot remove " + path + ": " + std::strerror(errno));
    }
  }
  return all;
}

// Gives each regular file below the folder that lacks the owner write bit that bit. Every entry
// is opened from its folder's descriptor without following a link (O_PATH, so opening it has no
// effect of its own) and judged and changed through that descriptor: an entry swapped for a
// link meanwhile is seen as the link and left alone, never followed.
void AddOwnerWriteEntries(int folder) {
  for (const auto& name : Names(folder)) {
    Fd entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!entry.ok() || ::fstat(entry.get(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Fd child(::openat(entry.get(), ".", kOpenFolder));
      if (child.ok()) AddOwnerWriteEntries(child.get());
    } else if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
      // fchmod does not take an O_PATH descriptor; its /proc name reaches the very file opened.
      const std::string opened = "/proc/self/fd/" + std::to_string(entry.get());
      ::chmod(opened.c_str(), (st.st_mode & 07777) | S_IWUSR);
    }
  }
}

// The folder's parent, opened as a folder, and the folder's own name in it ("" for "/").
std::pair<int, std::string> OpenParent(const std::string& folder) {
  const std::size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return {::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder};
  const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
  return {::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder.substr(slash + 1)};
}

}  // namespace

void AddOwnerWriteBelow(const std::string& folder_path) {
  std::string folder = folder_path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  Fd top(::open(folder.c_str(), kOpenFolder));
  if (top.ok()) AddOwnerWriteEntries(top.get());
}

bool RemoveFolderTree(const std::string& folder_path, std::string* why) {
  std::string folder = folder_path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string dummy;
  if (why == nullptr) why = &dummy;
  // The folder is opened from its parent's descriptor and, once emptied, removed from that same
  // descriptor, and only while its name there still stands for the folder that was emptied: a
  // folder above renamed or swapped meanwhile never makes us remove another folder by its path.
  const auto [parent_fd, name] = OpenParent(folder);
  Fd parent(parent_fd);
  if (!parent.ok()) {
    if (errno == ENOENT) return true;
    return Fail(why, "cannot open the folder above " + folder + ": " + std::strerror(errno));
  }
  if (name.empty() || name == "." || name == "..") return Fail(why, folder + " cannot be removed by name");
  Fd top(::openat(parent.get(), name.c_str(), kOpenFolder));
  if (!top.ok()) {
    if (errno == ENOENT) return true;
    return Fail(why, errno == ELOOP || errno == ENOTDIR ? folder + " is a link or not a folder"
                                                        : "cannot open " + folder + ": " + std::strerror(errno));
  }
  why->clear();
  const bool all = RemoveEntries(top.get(), folder, why);
  if (!all) return false;
  struct stat emptied;
  struct stat named;
  if (::fstat(top.get(), &emptied) != 0) return Fail(why, "cannot read " + folder + ": " + std::strerror(errno));
  if (::fstatat(parent.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    return Fail(why, "cannot read " + folder + ": " + std::strerror(errno));
  }
  if (named.st_dev != emptied.st_dev || named.st_ino != emptied.st_ino) {
    return Fail(why, folder + " was replaced while it was being removed");
  }
  if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return Fail(why, "cannot remove " + folder + ": " + std::strerror(errno));
  }
  return true;
}

bool MoveFolderContents(const std::string& from, const std::string& into_path, std::string* why) {
  // "link/" would resolve the link: only the bare name is opened without following it.
  std::string into = into_path;
  while (into.size() > 1 && into.back() == '/') into.pop_back();
  std::string dummy;
  if (why == nullptr) why = &dummy;
  CreateDirectories(NarrowToWide(into, CodePage::kAnsi));
  Fd from_folder(::open(from.c_str(), kOpenFolder));
  if (!from_folder.ok()) return Fail(why, "cannot open " + from + ": " + std::strerror(errno));
  Fd into_folder(::open(into.c_str(), kOpenFolder));
  if (!into_folder.ok()) {
    return Fail(why, errno == ELOOP || errno == ENOTDIR ? into + " is a link or not a folder"
                                                        : "cannot open " + into + ": " + std::strerror(errno));
  }
  return MoveEntries(from_folder.get(), into_folder.get(), into, why);
}

}  // namespace platform
