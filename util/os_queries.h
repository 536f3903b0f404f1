// Questions the system asks the operating system about itself (version, bitness, folders, free
// space), embedded texts, and the path, text and code-page chores that recur everywhere.
//
// Free functions without state of their own (except the last PathJoin and RandomHexId results,
// kept process-wide as the system expects). They never show user interface and report failure
// by their return value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/filesystem.h"

namespace util {

// Windows-compatible version numbers (the compatibility profile on this platform).
void GetOsVersionNumbers(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build);

// "win11", "win10", "win8.1", "win8", "win7", "vista", "unknown" or "xp"; the statistics'
// system version.
std::string GetOsName();
// The same rule over given numbers (build compared by its low 16 bits).
std::string OsNameFor(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

// Logs "Window Version : major,minor"; true for 6.1 and later.
bool IsWin7OrLater();

bool Is64BitOs();

// Folders. Each writes its answer into out; the path has no trailing separator.
bool GetDocumentsPath(std::wstring& out);
bool GetAppDataPath(std::wstring& out);
// Documents' parent + "Downloads" + sub_path (created when create is set) + second_sub_path.
std::wstring GetDownloadsPath(const std::wstring& sub_path, const std::wstring* second_sub_path, bool create);
// Program Files + sub_path; with create set, the result of CreateDirectories.
bool GetProgramFilesPath(std::wstring& out, const std::wstring& sub_path, bool create, bool native);

// Free space for this user on the file system of path, in whole MiB; 0 when it cannot be read.
std::uint64_t GetFreeDiskSpaceMB(const std::wstring& path);

// The embedded resource (type, id) as text; false, with out untouched, when it is missing or
// empty.
bool LoadResourceText(int id, const char* type, std::string& out);

// Creates every missing folder of path; false only for a path over 260 characters.
using platform::CreateDirectories;

// Deletes a folder with everything below it; false only when it cannot be listed (then nothing
// is deleted).
bool DeleteDirectoryTree(const std::wstring& path);

// folder joined with name (PathAppend), limited to 259 characters like the system's buffer.
std::wstring PathJoin(const std::wstring& folder, const std::wstring& name);

// Replaces every occurrence of from, left to right, never rescanning inserted text.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to);

// Appends the non-empty pieces of text between separators to out; returns how many it added
// (0 when text or separator is empty).
std::size_t SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& out);
std::size_t SplitText(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& out);

std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);

// "%.2fMB" above 1048576 bytes, "%.2fKB" above 1024, else "%dByte".
std::string FormatSize(std::uint64_t bytes);

// 32 upper-case hex digits: the MD5 of 256 values of rand(); also kept as the last random id.
std::string RandomHexId();
std::string LastRandomHexId();

}  // namespace util
