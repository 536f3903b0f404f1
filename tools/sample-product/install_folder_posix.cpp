/*
 * Keeps one install folder open as a directory descriptor and does most file work relative to it,
 * using O_NOFOLLOW or AT_SYMLINK_NOFOLLOW so that a symbolic link inside the folder is handled as
 * a link and not followed. Open creates any missing parent folders and records them outermost
 * first, so a failed open or a later RemoveIfEmpty can remove them again in reverse order. Files
 * are installed by writing them under a fresh name with WriteNewFile and then renaming them into
 * place with MoveIn, so the visible name changes in a single rename; ReplaceFile chains the two.
 * RemoveFolderTree and EmptyFolder delete a tree depth first through descriptors.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "tools/sample-product/install_folder.h"
#include "tools/sample-product/product_layout.h"

namespace sample_product {
namespace {

// Every error output is optional: callers pass nullptr when they do not need the errno value.
void SetError(int* error, int value) {
  if (error != nullptr) *error = value;
}

// Builds a 12-character name part from a 36-symbol alphabet. Each draw is device() % 36, which
// lands in 0..35, so names differ between runs and a leftover temporary or staging name rarely
// collides.
std::string RandomSuffix() {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::string text;
  for (int i = 0; i < 12; ++i) text.push_back(kDigits[device() % 36]);
  return text;
}

// Directory part of path. "/opt/Q" gives "/opt", "/opt" gives "/" (slash at index 0) and "Q" gives
// "." (no slash). Open's climb stops at "/" and ".", so it always ends.
std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return slash == 0 ? "/" : ".";
  return path.substr(0, slash);
}

// Empties the folder open as dir (which this call closes), depth first.
bool EmptyFolder(int dir) {
  // On success fdopendir takes over dir, and closedir below closes it. On failure dir is still
  // ours, so it is closed here.
  DIR* listing = fdopendir(dir);
  if (listing == nullptr) {
    close(dir);
    return false;
  }
  bool ok = true;
  // Names are collected before anything is unlinked, so removing entries cannot disturb the
  // readdir traversal.
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  for (const auto& name : names) {
    struct stat info {};
    // A link to a folder reports as a link, so it is unlinked below and not entered. An entry that
    // vanished in the meantime is skipped.
    if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW also refuses a folder that was swapped for a link after the fstatat above.
      const int sub = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The recursive call closes sub itself. Placing ok last means every entry is still attempted
      // after an earlier failure, and false means at least one entry stayed.
      ok = sub >= 0 && EmptyFolder(sub) && ok;
      ok = unlinkat(dirfd(listing), name.c_str(), AT_REMOVEDIR) == 0 && ok;
    } else {
      ok = unlinkat(dirfd(listing), name.c_str(), 0) == 0 && ok;
    }
  }
  closedir(listing);
  return ok;
}

}  // namespace

// Removes whatever is at path. A missing path counts as already removed. A file or link is
// unlinked, so a link to a folder loses only the link. A folder is emptied through its descriptor
// and then removed with rmdir.
bool RemoveFolderTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode)) return unlink(path.c_str()) == 0;
  const int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // EmptyFolder closes dir on all of its paths, so nothing is closed here.
  if (dir < 0 || !EmptyFolder(dir)) return false;
  return rmdir(path.c_str()) == 0;
}

// The object owns fd, which the destructor closes. created holds the folders Open made, outermost
// first, ending with the install folder itself when that was made too.
InstallFolder::InstallFolder(std::string path, int fd, std::vector<std::string> created)
    : path_(std::move(path)), fd_(fd), created_(std::move(created)) {}

InstallFolder::~InstallFolder() { close(fd_); }

std::unique_ptr<InstallFolder> InstallFolder::Open(const std::string& path, bool create, int* error) {
  // Trailing slashes are dropped, so "/opt/Q/" and "/opt/Q" name the same folder and Parent climbs
  // correctly. A lone "/" stays as it is.
  std::string clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  std::vector<std::string> created;
  if (create) {
    // The missing folders, from the nearest existing one down.
    std::vector<std::string> missing;
    // Climbs upward until a path exists. For example, with only /r present, creating /r/a/b/c
    // gives missing = {/r/a/b/c, /r/a/b, /r/a}. Any lstat error other than ENOENT stops the climb
    // and leaves mkdir or open to report it; for instance, a file blocking the path gives ENOTDIR.
    for (std::string at = clean; !at.empty() && at != "/" && at != ".";) {
      struct stat info {};
      if (lstat(at.c_str(), &info) == 0) break;
      if (errno != ENOENT) break;
      missing.push_back(at);
      at = Parent(at);
    }
    // Walking in reverse makes each parent before its children.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (mkdir(it->c_str(), 0755) != 0) {
        // errno is saved before the rmdir calls can overwrite it, so the caller sees the mkdir
        // failure.
        const int saved = errno;
        // Removes the folders made so far, innermost first, so a failed Open leaves the tree as it
        // found it.
        for (auto back = created.rbegin(); back != created.rend(); ++back) rmdir(back->c_str());
        SetError(error, saved);
        return nullptr;
      }
      created.push_back(*it);
    }
  }
  // Even when nothing had to be created, an open failure (ENOTDIR, EACCES and so on) is reported
  // here with errno.
  const int fd = open(clean.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int saved = errno;
    for (auto back = created.rbegin(); back != created.rend(); ++back) rmdir(back->c_str());
    SetError(error, saved);
    return nullptr;
  }
  return std::unique_ptr<InstallFolder>(new InstallFolder(clean, fd, std::move(created)));
}

// Creates a 0700 folder with a random name inside the install folder and returns that name
// relative to the folder, ready to serve as WriteNewFile's sub. Up to 5 names are tried, retrying
// only on EEXIST.
std::optional<std::string> InstallFolder::MakeStagingFolder(int* error) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string name = ".quillar-install-" + RandomSuffix();
    if (mkdirat(fd_, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) break;
  }
  // errno still holds the last mkdirat failure: either the fifth EEXIST or the error that ended
  // the loop.
  SetError(error, errno);
  return std::nullopt;
}

bool InstallFolder::WriteNewFile(const std::string& sub, const std::string& name, std::string_view bytes,
                                 std::uint32_t mode, int* error, const std::function<void(std::size_t)>& written) {
  if (!IsPlainFileName(name)) {
    SetError(error, EINVAL);
    return false;
  }
  // dir borrows fd_ unless a subfolder is opened. A subfolder is closed right after the file open.
  int dir = fd_;
  if (!sub.empty()) {
    dir = openat(fd_, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
      SetError(error, errno);
      return false;
    }
  }
  // O_CREAT with O_EXCL fails with EEXIST on any existing entry, dangling or live links included,
  // so nothing is ever written through a link. Mode 0600 keeps the file private until fchmod sets
  // its final mode.
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // errno is captured before close(dir) can change it.
  const int open_error = errno;
  if (dir != fd_) close(dir);
  if (fd < 0) {
    SetError(error, open_error);
    return false;
  }
  constexpr std::size_t kChunk = 256 * 1024;
  std::size_t done = 0;
  bool ok = true;
  // The bytes go out in 256 KiB chunks, and written receives the running total after each write.
  // For example, 300000 bytes report 262144 and then 300000. A short write continues from done,
  // and EINTR retries the same chunk.
  while (done < bytes.size()) {
    const std::size_t count = std::min(kChunk, bytes.size() - done);
    const ssize_t n = write(fd, bytes.data() + done, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetError(error, errno);
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
    if (written) written(done);
  }
  // Only the permission bits of mode are applied. fsync runs before close, so the contents are on
  // disk before MoveIn makes them visible under their final name.
  if (ok && (fchmod(fd, mode & 0777) != 0 || fsync(fd) != 0)) {
    SetError(error, errno);
    ok = false;
  }
  // A close error counts only when nothing failed before, so *error keeps the first failure. On
  // failure the partly written file stays for the caller to unlink, as ReplaceFile does.
  if (close(fd) != 0 && ok) {
    SetError(error, errno);
    ok = false;
  }
  return ok;
}

// Renames sub/name onto target inside the install folder. renameat replaces an existing file or
// link in one step, but a folder at target is refused up front with EISDIR.
bool InstallFolder::MoveIn(const std::string& sub, const std::string& name, const std::string& target, int* error) {
  if (!IsPlainFileName(name) || !IsPlainFileName(target)) {
    SetError(error, EINVAL);
    return false;
  }
  struct stat info {};
  if (fstatat(fd_, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    SetError(error, EISDIR);
    return false;
  }
  const std::string from = sub.empty() ? name : sub + "/" + name;
  if (renameat(fd_, from.c_str(), fd_, target.c_str()) != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

// Writes the new contents under a random hidden name and renames it over name, so readers see
// either the old file or the complete new one. A link at name is replaced by the file, and the
// link's target is left alone. On either failure the temporary is unlinked; that unlinkat simply
// fails if the temporary was never created.
bool InstallFolder::ReplaceFile(const std::string& name, std::string_view bytes, std::uint32_t mode, int* error) {
  const std::string temporary = ".quillar-new-" + RandomSuffix();
  if (!WriteNewFile("", temporary, bytes, mode, error)) {
    unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  if (!MoveIn("", temporary, name, error)) {
    unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  return true;
}

// A missing name counts as removed. unlinkat without AT_REMOVEDIR removes a link itself rather
// than its target.
bool InstallFolder::RemoveFile(const std::string& name, int* error) {
  if (!IsPlainFileName(name)) {
    SetError(error, EINVAL);
    return false;
  }
  if (unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  SetError(error, errno);
  return false;
}

// Reports nothing. It unlinks only the direct non-folder entries of sub and then tries to remove
// sub itself.
void InstallFolder::RemoveSubFolder(const std::string& sub) {
  const int dir = openat(fd_, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir >= 0) {
    // If fdopendir fails, dir is still open and is closed in the else branch. If it succeeds,
    // closedir closes dir.
    if (DIR* listing = fdopendir(dir)) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      for (const auto& name : names) unlinkat(dirfd(listing), name.c_str(), 0);
      closedir(listing);
    } else {
      close(dir);
    }
  }
  unlinkat(fd_, sub.c_str(), AT_REMOVEDIR);
}

// Returns the contents of a regular file of at most max_bytes bytes. A link, folder, device,
// missing file, read error or larger file gives nullopt. O_NONBLOCK keeps the open from waiting on
// a FIFO, which the S_ISREG test then rejects.
std::optional<std::string> InstallFolder::ReadFile(const std::string& name, std::size_t max_bytes) const {
  if (!IsPlainFileName(name)) return std::nullopt;
  const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> content;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string bytes;
    char buffer[65536];
    ssize_t n = 0;
    while (bytes.size() <= max_bytes && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    // Reading stops once bytes exceeds max_bytes. For example, with max_bytes 10, a 100-byte file
    // is read in one go, is 100 > 10 and gives nullopt. n >= 0 rules out a read error.
    if (n >= 0 && bytes.size() <= max_bytes) content = std::move(bytes);
  }
  close(fd);
  return content;
}

// True only for a plain name whose entry is a regular file itself. A link to a file gives false
// because of AT_SYMLINK_NOFOLLOW.
bool InstallFolder::IsRegularFile(const std::string& name) const {
  struct stat info {};
  return IsPlainFileName(name) && fstatat(fd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Returns a descriptor that the caller owns and must close, or -1 with *error set. Mode 0644
// applies only when the file is created, and O_NOFOLLOW refuses a link at name.
int InstallFolder::OpenForAppend(const std::string& name, int* error) const {
  const int fd = openat(fd_, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) SetError(error, errno);
  return fd;
}

// Gives the file the owner and group of the install folder. Nothing changes when the owners
// already match, and with AT_SYMLINK_NOFOLLOW a link is changed itself, not its target.
bool InstallFolder::GiveToFolderOwner(const std::string& name) {
  struct stat folder {};
  struct stat file {};
  if (fstat(fd_, &folder) != 0 || fstatat(fd_, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (file.st_uid == folder.st_uid) return true;
  return fchownat(fd_, name.c_str(), folder.st_uid, folder.st_gid, AT_SYMLINK_NOFOLLOW) == 0;
}

// rmdir fails on a non-empty folder, so the install folder and the parents Open created go only
// once nothing is left in it. RemoveCreatedFolders then meets the install folder again as the last
// entry of created_, gets ENOENT and passes over it.
bool InstallFolder::RemoveIfEmpty() {
  if (rmdir(path_.c_str()) != 0) return false;
  RemoveCreatedFolders();
  return true;
}

// Removes innermost first. It stops at the first folder that cannot be removed for any reason
// other than already being gone, which leaves that folder's parents in place too.
void InstallFolder::RemoveCreatedFolders() {
  for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
    if (rmdir(it->c_str()) != 0 && errno != ENOENT) break;
  }
}

}  // namespace sample_product
