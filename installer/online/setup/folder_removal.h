// Removing folders in the package and uninstall flows (the install folder, InstallerTemp, the
// roaming data folder, a store install's brand folders, shortcut folders), and clearing the
// read-only marks of a tree before it is removed.
//
// Every removal goes through RemoveFolderTree, which refuses the folders whose loss would be a
// disaster whatever the caller meant (the file system's root, the user's home or one of its
// ancestors, the known folders themselves, a relative or too short path such as a brand folder
// named without its parent) and never follows a symbolic link: a link below the folder is
// removed as a link, and a folder that is itself a link is refused. Free functions; any thread.
#pragma once

#include <optional>
#include <string>

namespace setup {

// Why folder must not be removed; nullopt when it may be.
std::optional<std::string> WhyFolderRemovalIsRefused(const std::wstring& folder);

// Removes folder with everything below it, without following links. A refused folder is left
// alone and logged ("Refuse to delete ..."); single entries that cannot be removed are skipped.
// True when the folder is gone afterwards (also when it never existed).
bool RemoveFolderTree(const std::wstring& folder);

// Gives every file below folder that lacks the owner write bit (the read-only mark here) that
// bit, and nothing else: other permission bits stay, nothing is deleted, links are neither
// followed nor changed. The listing's "." and ".." are passed over by name.
void ClearReadOnlyTree(const std::wstring& folder);

}  // namespace setup
