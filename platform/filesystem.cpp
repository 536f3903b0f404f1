/*
 * Path joining and recursive folder creation built on the platform's MakeDirectory and separator
 * constant.
 */
#include "platform/filesystem.h"

namespace platform {

std::wstring PathAppend(std::wstring_view folder, std::wstring_view name) {
  while (!name.empty() && name.front() == kPathSeparator) name.remove_prefix(1);
  std::wstring out(folder);
  if (name.empty()) return out;
  if (out.empty()) return std::wstring(name);
  if (out.back() != kPathSeparator) out.push_back(kPathSeparator);
  out.append(name);
  return out;
}

bool CreateDirectories(const std::wstring& path) {
  if (path.size() > kMaxPath) return false;
  for (std::size_t pos = path.find(kPathSeparator); pos != std::wstring::npos;
       pos = path.find(kPathSeparator, pos + 1)) {
    // pos > 0 skips the empty prefix of an absolute path: for "/x/y" this tries "/x", and the step
    // after the loop tries "/x/y".
    if (pos > 0) MakeDirectory(path.substr(0, pos));
  }
  if (!path.empty() && path.back() != kPathSeparator) MakeDirectory(path);
  return true;
}

}  // namespace platform
