// Moving what was made in a private folder into its place, removing a folder tree and clearing
// the read-only marks in one, without ever following a link.
//
// Used after an extraction into a fresh private folder: the result is checked there, where
// nobody else can change it, and only then moved into the output folder, which another
// program may be changing meanwhile. Removal serves the package and uninstall flows, which may
// run with more rights than the programs that write the folders. Both walk down by descriptor:
// each folder is opened from its parent's descriptor with O_NOFOLLOW, so a folder swapped for a
// link while the walk runs is never followed. Any thread; the caller serialises work on one
// folder.
#pragma once

#include <string>

namespace platform {

// Moves every entry of the folder from into the folder into (made when missing): a folder
// merges into a folder of the same name already there, a file replaces a file. Renames where
// it can, copies (with mode and times) across file systems. A link or anything but folders and
// regular files, on either side and at any depth, and into itself being a link, stop the move:
// false, with *why saying where. Moved entries stay moved; from keeps whatever was not moved.
bool MoveFolderContents(const std::string& from, const std::string& into, std::string* why);

// Removes the folder and everything below it. Each entry is removed with unlinkat from its
// folder's descriptor; a link, at any depth, is removed as the link itself; the folder itself
// must not be a link (the folders above it are resolved as usual). True when the folder is
// gone (or was not there); false with *why (optional) naming the first entry that stayed.
bool RemoveFolderTree(const std::string& folder, std::string* why = nullptr);

// Gives every regular file below the folder that lacks the owner write bit that bit, and
// nothing else. Walks by descriptor like the removal: each entry is opened without following a
// link and changed through what was opened, so an entry swapped for a link while the walk runs
// is never followed; the folder itself must not be a link. Folders and files that cannot be
// opened are passed over.
void AddOwnerWriteBelow(const std::string& folder);

}  // namespace platform
