/*
 * Folder chores for the 7z operator on narrow paths, which are converted to wide strings for the
 * platform calls. DeleteFolder recurses depth first, so a folder's contents go before the folder
 * itself. CreateFolder makes each prefix that ends at a separator in turn, then the whole path.
 * IsFolder normalizes drive and trailing-slash forms before asking whether a directory exists.
 */
#include "archive/folder_helpers.h"

#include <cctype>

#include "platform/filesystem.h"
#include "util/os_queries.h"

namespace archive {

bool DeleteFolder(const std::string& folder, FolderDeleteMode mode) {
  const std::wstring path = util::AnsiToWide(folder);
  auto entries = platform::ListDirectory(path);
  if (!entries) return false;
  bool result = true;
  for (const auto& entry : *entries) {
    const std::wstring child = platform::PathAppend(path, entry.name);
    if (entry.is_directory) {
      // Subfolders recurse with the same mode, and each step overwrites result, so only the last
      // one counts.
      result = DeleteFolder(util::WideToAnsi(child) + "/", mode);
    } else if (mode == kDeleteEverything || mode == kDeleteFilesOnly) {
      result = platform::DeleteFile(child);
    }
  }
  if (mode == kDeleteEverything || mode == kDeleteFoldersOnly) result = platform::RemoveDirectory(path);
  return result;
}

bool CreateFolder(const std::string& path) {
  if (path.size() > platform::kMaxPath) return false;
  const std::wstring wide = util::AnsiToWide(path);
  bool ok = true;
  auto make = [&ok](const std::wstring& prefix) {
    if (prefix.empty() || platform::DirectoryExists(prefix)) return;
    // A failed make still succeeds when the folder exists afterwards, for instance when it was
    // created elsewhere in the meantime.
    if (!platform::MakeDirectory(prefix) && !platform::DirectoryExists(prefix)) ok = false;
  };
  // The search starts at 1, so a leading separator never yields an empty prefix; for example /a/b/
  // makes /a and then /a/b.
  for (std::size_t pos = wide.find(platform::kPathSeparator, 1); pos != std::wstring::npos;
       pos = wide.find(platform::kPathSeparator, pos + 1)) {
    make(wide.substr(0, pos));
  }
  if (!wide.empty() && wide.back() != platform::kPathSeparator) make(wide);
  return ok;
}

bool IsFolder(const std::string& path) {
  if (path.size() < 2) return false;
  std::string probe = path;
  if (probe.size() == 2) {
    if (!std::isalpha(static_cast<unsigned char>(probe[0])) || probe[1] != ':') return false;
    probe += '/';
  }
  // "C:" became "C:/" above and loses the slash again here; "/" is never shortened to an empty
  // path.
  if (probe.size() > 1 && probe.back() == '/') probe.pop_back();
  return platform::DirectoryExists(util::AnsiToWide(probe));
}

}  // namespace archive
