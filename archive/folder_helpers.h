// The 7z operator's folder chores: delete a folder tree (or only its files, or only its
// folders), create a folder with its parents, tell whether a path is a folder.
//
// Narrow (ANSI) paths like the rest of the operator. Free functions; any thread.
#pragma once

#include <string>

namespace archive {

enum FolderDeleteMode {
  kDeleteEverything = 0,  // files and folders
  kDeleteFilesOnly = 1,   // files; the folders stay
  kDeleteFoldersOnly = 2, // empty folders; the files stay (and so do the folders holding them)
};

// Walks folder and deletes by mode. Symbolic links are deleted as files (never followed). The
// result is that of the last deletion tried (true when there was none); false when the folder
// cannot be listed.
bool DeleteFolder(const std::string& folder, FolderDeleteMode mode);

// Creates every folder on the way to path, including path itself; existing folders are fine.
// False for paths longer than 260 characters or when a folder could not be created.
bool CreateFolder(const std::string& path);

// Paths shorter than two characters are not folders; a two-character path must be a drive
// ("C:", which names no folder here); a trailing "/" is ignored.
bool IsFolder(const std::string& path);

}  // namespace archive
