// Moving what was made in a private folder into its place, without ever following a link.
//
// Used after an extraction into a fresh private folder: the result is checked there, where
// nobody else can change it, and only then moved into the output folder, which another
// program may be changing meanwhile. Any thread; the caller serialises moves into one folder.
#pragma once

#include <string>

namespace platform {

// Moves every entry of the folder from into the folder into (made when missing): a folder
// merges into a folder of the same name already there, a file replaces a file. Renames where
// it can, copies (with mode and times) across file systems. A link or anything but folders and
// regular files, on either side and at any depth, and into itself being a link, stop the move:
// false, with *why saying where. Moved entries stay moved; from keeps whatever was not moved.
bool MoveFolderContents(const std::string& from, const std::string& into, std::string* why);

}  // namespace platform
