// The guarded folder removal and the read-only mark clearing of the package and uninstall flows.
#include "installer/online/setup/folder_removal.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "platform/known_folders.h"
#include "platform/move_tree.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

// The folders a removal must never hit as a whole: the user's and the machine's known places.
std::vector<fs::path> ProtectedFolders() {
  std::vector<fs::path> folders;
  for (platform::KnownFolder folder :
       {platform::KnownFolder::kHome, platform::KnownFolder::kDocuments, platform::KnownFolder::kDesktop,
        platform::KnownFolder::kRoamingAppData, platform::KnownFolder::kUserState, platform::KnownFolder::kPrograms,
        platform::KnownFolder::kCommonPrograms, platform::KnownFolder::kProgramFiles,
        platform::KnownFolder::kMachineState, platform::KnownFolder::kTemp}) {
    if (const auto path = platform::GetKnownFolder(folder); path && !path->empty()) {
      folders.push_back(fs::path(*path).lexically_normal());
    }
  }
  return folders;
}

fs::path WithoutTrailingSeparator(fs::path path) {
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

// ancestor is folder itself or one of its parents (lexically).
bool IsSameOrAncestor(const fs::path& ancestor, const fs::path& folder) {
  const fs::path a = WithoutTrailingSeparator(ancestor);
  const fs::path f = WithoutTrailingSeparator(folder);
  auto ai = a.begin();
  auto fi = f.begin();
  for (; ai != a.end(); ++ai, ++fi) {
    if (fi == f.end() || *ai != *fi) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> WhyFolderRemovalIsRefused(const std::wstring& folder) {
  if (folder.empty()) return "the folder is empty";
  const fs::path path = WithoutTrailingSeparator(fs::path(folder).lexically_normal());
  if (!path.is_absolute()) return "the folder is not an absolute path";
  if (path == path.root_path()) return "the folder is the file system's root";
  // "/opt", "/home", "/Quillar": a brand or product folder without its parent.
  std::size_t depth = 0;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty()) ++depth;
  }
  if (depth < 2) return "the folder lies directly below the root";
  const std::optional<std::wstring> home = platform::GetKnownFolder(platform::KnownFolder::kHome);
  if (home && !home->empty() && IsSameOrAncestor(path, fs::path(*home).lexically_normal())) {
    return "the folder is the user's home or holds it";
  }
  for (const fs::path& known : ProtectedFolders()) {
    if (WithoutTrailingSeparator(known) == path) return "the folder is a known folder of the system";
  }
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error))) return "the folder is a symbolic link";
  return std::nullopt;
}

bool RemoveFolderTree(const std::wstring& folder) {
  if (const auto why = WhyFolderRemovalIsRefused(folder)) {
    core::LogPrintf("Refuse to delete %s: %s.\n", core::NarrowOem(folder).c_str(), why->c_str());
    return false;
  }
  const fs::path path(folder);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return true;
  if (fs::is_directory(status)) {
    // By descriptor, never by path: a folder below that is swapped for a link while the removal
    // runs is removed as the link, never followed into what it points at.
    std::string why;
    if (!platform::RemoveFolderTree(path.string(), &why)) core::LogPrintf("Delete %s: %s.\n", path.c_str(), why.c_str());
  } else {
    fs::remove(path, error);
  }
  return !fs::exists(fs::symlink_status(path, error));
}

void ClearReadOnlyTree(const std::wstring& folder) {
  if (folder.empty()) return;
  // By descriptor, as the removal: a file swapped for a link while the walk runs is never
  // followed, so its mode never lands on what the link points at.
  platform::AddOwnerWriteBelow(fs::path(folder).string());
}

}  // namespace setup
