// File-system primitives over wide paths, as the system's own code needs them.
//
// Paths use "/" on this platform; kPathSeparator is what the system's joins insert where the
// Windows code used a backslash. Every function reports failure by its return value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr wchar_t kPathSeparator = L'/';
inline constexpr char kPathSeparatorNarrow = '/';

// The limit of a path held in a MAX_PATH buffer (260 characters with the terminator).
inline constexpr std::size_t kMaxPath = 260;

// The narrow form the operating system takes for a wide path.
std::string NativePath(std::wstring_view path);

// Appends name to folder with exactly one separator between them, as PathAppendW does; an
// empty folder gives name, an empty name gives folder.
std::wstring PathAppend(std::wstring_view folder, std::wstring_view name);

// Creates one directory; false when it could not be created (also when it already exists).
bool MakeDirectory(const std::wstring& path);

// Creates every missing folder of path, left to right: each prefix that ends just before a
// separator, then the whole path unless it ends in one. Failures on the way (existing
// folders) are ignored. False only for a path longer than 260 characters, which is left alone.
bool CreateDirectories(const std::wstring& path);

bool PathExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
bool FileExists(const std::wstring& path);  // exists and is not a directory
// The path itself is a symbolic link (whatever it points to, even nothing).
bool IsSymbolicLink(const std::wstring& path);

struct DirEntry {
  std::wstring name;
  bool is_directory;
};
// The entries of a folder without "." and ".."; nullopt when the folder cannot be listed.
std::optional<std::vector<DirEntry>> ListDirectory(const std::wstring& path);

bool DeleteFile(const std::wstring& path);
bool RemoveDirectory(const std::wstring& path);  // an empty directory

// Size of a regular file in bytes, nullopt when it cannot be read.
std::optional<std::uint64_t> FileSize(const std::wstring& path);

// Free bytes available to this user on the file system holding path; a path that does not
// exist yet is measured at its nearest existing parent folder.
std::optional<std::uint64_t> FreeDiskBytes(const std::wstring& path);

// Gives a regular file the execute bit for each class (owner, group, others) that may read it,
// and the owner's always, as a program the user can start. The file is opened without following
// a link (O_NOFOLLOW) and changed through that descriptor, so a link put in its place is never
// followed. False when it is not a regular file or cannot be changed.
bool MakeExecutableForReaders(const std::wstring& path);

// The full path of the running program.
std::wstring ModuleFileName();

}  // namespace platform
