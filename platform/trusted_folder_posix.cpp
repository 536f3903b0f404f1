#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/trusted_folder.h"

namespace platform {

bool IsTrustedFolder(const std::string& folder, std::string* why) {
  auto fail = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail("the folder " + folder + " cannot be read: " + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return fail("the folder " + folder + " is a link");
  if (!S_ISDIR(st.st_mode)) return fail(folder + " is not a folder");
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    return fail("the folder " + folder + " belongs to user " + std::to_string(st.st_uid));
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail("the folder " + folder + " may be written by other users");
  return true;
}

bool IsRootOnlyFolder(const std::string& folder, std::string* why) {
  auto fail = [why](std::string text) {
    if (why != nullptr) *why = std::move(text);
    return false;
  };
  if (folder.empty()) return fail("no folder is named");
  std::string path = folder;
  if (path.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return fail("the working folder cannot be read");
    path = std::string(cwd) + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "/", then every longer prefix ending at a separator, then the whole path.
  std::string prefix;
  bool others_may_write_above = false;  // the last folder checked, which holds the next part
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") {
      if (!prefix.empty()) continue;
      prefix = "/";
    } else if (part == "..") {
      return fail("the folder " + folder + " is named with \"..\"");
    } else {
      prefix = (prefix == "/" ? "" : prefix) + "/" + part;
    }
    struct stat st;
    if (::lstat(prefix.c_str(), &st) != 0) {
      // Not made yet: root makes it later, so the folder that would hold it must be root's
      // alone. A sticky folder that others may write is not enough here: anyone may make the
      // missing folder in it first (while the password is asked for) and own what root then
      // writes into it.
      if (errno == ENOENT) {
        if (!others_may_write_above) return true;
        return fail("the folder " + prefix + " does not exist and others may make it in " +
                    prefix.substr(0, std::max<std::size_t>(1, prefix.find_last_of('/'))));
      }
      return fail("the folder " + prefix + " cannot be read: " + std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) return fail(prefix + " is a link");
    if (!S_ISDIR(st.st_mode)) return fail(prefix + " is not a folder");
    if (st.st_uid != 0) return fail("the folder " + prefix + " belongs to user " + std::to_string(st.st_uid) + ", not root");
    const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool is_folder_itself = at > path.size();
    if (others_write && (is_folder_itself || (st.st_mode & S_ISVTX) == 0)) {
      return fail("the folder " + prefix + " may be written by other users");
    }
    others_may_write_above = others_write;
  }
  return true;
}

}  // namespace platform
