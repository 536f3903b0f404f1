#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace platform
