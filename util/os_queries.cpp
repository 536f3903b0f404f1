/*
 * Free functions that read version, folders, disk space and resources through the platform layer,
 * plus string and path helpers shared by callers. The only shared state is the last PathJoin
 * result and the last random id. Both are written under g_state_lock, so calls from different
 * threads do not interleave those stores.
 */
#include "util/os_queries.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/log.h"
#include "platform/codepage.h"
#include "platform/known_folders.h"
#include "platform/resources.h"
#include "platform/system_profile.h"
#include "util/md5.h"

namespace util {
namespace {

std::mutex g_state_lock;
std::wstring g_last_join;
std::string g_last_random_id;

template <typename Str>
Str ReplaceAllImpl(Str text, const Str& from, const Str& to) {
  if (from.empty()) return text;
  // The next search starts after the inserted text, so replacing "a" with "aa" in "aaa" finds
  // positions 0, 2 and 4 and gives "aaaaaa".
  for (std::size_t pos = text.find(from); pos != Str::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

template <typename Str>
std::size_t SplitTextImpl(const Str& text, const Str& separator, std::vector<Str>& out) {
  // An empty separator returns 0 at once; without this check find would match at every position.
  if (text.empty() || separator.empty()) return 0;
  std::size_t added = 0;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    Str piece = text.substr(start, end == Str::npos ? Str::npos : end - start);
    // Empty pieces are dropped: "::a::b::" split on "::" gives "", "a", "b" and "", and adds 2.
    if (!piece.empty()) {
      out.push_back(std::move(piece));
      ++added;
    }
    if (end == Str::npos) return added;
    start = end + separator.size();
  }
}

}  // namespace

void GetOsVersionNumbers(std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build) {
  const platform::OsVersion v = platform::GetOsVersion();
  major = v.major;
  minor = v.minor;
  build = v.build;
}

std::string OsNameFor(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  // The build is checked before the major version and only by its low 16 bits, so 10.0.22631 gives
  // win11, while 11.0.100 falls through to win10.
  if ((build & 0xFFFF) >= 22000) return "win11";
  if (major >= 10) return "win10";
  if (major == 6) {
    switch (minor) {
      case 3: return "win8.1";
      case 2: return "win8";
      case 1: return "win7";
      case 0: return "vista";
      default: return "unknown";
    }
  }
  return "xp";
}

std::string GetOsName() {
  std::uint32_t major = 0, minor = 0, build = 0;
  GetOsVersionNumbers(major, minor, build);
  return OsNameFor(major, minor, build);
}

bool IsWin7OrLater() {
  std::uint32_t major = 0, minor = 0, build = 0;
  GetOsVersionNumbers(major, minor, build);
  core::LogPrintf("Window Version : %u,%u", major, minor);
  // Any 6.x other than 6.0 counts, as does every major above 6.
  return major > 6 || (major == 6 && minor != 0);
}

bool Is64BitOs() { return platform::IsWindows64Bit(); }

bool GetDocumentsPath(std::wstring& out) {
  // A missing folder becomes an empty string, but the result is still true; GetDownloadsPath
  // checks for the empty string instead.
  out = platform::GetKnownFolder(platform::KnownFolder::kDocuments).value_or(L"");
  return true;
}

bool GetAppDataPath(std::wstring& out) {
  auto folder = platform::GetKnownFolder(platform::KnownFolder::kRoamingAppData);
  if (!folder) return false;
  out = *folder;
  return true;
}

std::wstring GetDownloadsPath(const std::wstring& sub_path, const std::wstring* second_sub_path, bool create) {
  std::wstring documents;
  GetDocumentsPath(documents);
  if (documents.empty()) return L"";
  const auto slash = documents.find_last_of(platform::kPathSeparator);
  // The Documents folder's parent; when there is no separator, Downloads is placed under an empty
  // base.
  std::wstring path = slash == std::wstring::npos ? L"" : documents.substr(0, slash);
  path = platform::PathAppend(path, L"Downloads");
  path = platform::PathAppend(path, sub_path);
  // Folders are created before second_sub_path is appended, so a trailing file name never becomes
  // a folder.
  if (create) CreateDirectories(path);
  if (second_sub_path != nullptr) path = platform::PathAppend(path, *second_sub_path);
  return path;
}

bool GetProgramFilesPath(std::wstring& out, const std::wstring& sub_path, bool create, bool native) {
  // Native and 32-bit views are one folder here: there is no WOW64 file-system redirection.
  (void)native;
  auto folder = platform::GetKnownFolder(platform::KnownFolder::kProgramFiles);
  if (!folder) return false;
  out = platform::PathAppend(*folder, sub_path);
  if (create) return CreateDirectories(out);
  return true;
}

std::uint64_t GetFreeDiskSpaceMB(const std::wstring& path) {
  auto bytes = platform::FreeDiskBytes(path);
  // Integer division truncates to whole MiB; an unreadable path gives 0.
  return bytes ? *bytes / 1048576u : 0;
}

bool LoadResourceText(int id, const char* type, std::string& out) {
  auto bytes = platform::FindResource(type, id);
  if (!bytes || bytes->empty()) return false;
  out.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return true;
}

bool DeleteDirectoryTree(const std::wstring& path) {
  auto entries = platform::ListDirectory(path);
  if (!entries) return false;
  for (const auto& entry : *entries) {
    const std::wstring child = platform::PathAppend(path, entry.name);
    if (entry.is_directory) {
      // A failure in a child is not passed upward; only an unlistable top folder returns false.
      DeleteDirectoryTree(child);
    } else {
      platform::DeleteFile(child);
    }
  }
  platform::RemoveDirectory(path);
  return true;
}

std::wstring PathJoin(const std::wstring& folder, const std::wstring& name) {
  // The folder is cut to kMaxPath − 1 characters before joining, and the result is cut again. A
  // 300-character folder joined with "x" comes out at 259 characters.
  std::wstring joined = platform::PathAppend(folder.substr(0, platform::kMaxPath - 1), name);
  if (joined.size() >= platform::kMaxPath) joined.resize(platform::kMaxPath - 1);
  std::lock_guard<std::mutex> guard(g_state_lock);
  g_last_join = joined;
  return joined;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  return ReplaceAllImpl(std::move(text), from, to);
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to) {
  return ReplaceAllImpl(std::move(text), from, to);
}

std::size_t SplitText(const std::string& text, const std::string& separator, std::vector<std::string>& out) {
  return SplitTextImpl(text, separator, out);
}

std::size_t SplitText(const std::wstring& text, const std::wstring& separator, std::vector<std::wstring>& out) {
  return SplitTextImpl(text, separator, out);
}

std::string WideToAnsi(const std::wstring& text) { return platform::WideToNarrow(text, platform::CodePage::kAnsi); }

std::wstring AnsiToWide(const std::string& text) { return platform::NarrowToWide(text, platform::CodePage::kAnsi); }

std::string FormatSize(std::uint64_t bytes) {
  char buffer[64];
  // The comparisons are strict: 1024 bytes prints "1024Byte" and 1048576 prints "1024.00KB".
  if (bytes > 1048576u) {
    std::snprintf(buffer, sizeof(buffer), "%.2fMB", static_cast<double>(bytes) / 1048576.0);
  } else if (bytes > 1024u) {
    std::snprintf(buffer, sizeof(buffer), "%.2fKB", static_cast<double>(bytes) / 1024.0);
  } else {
    // bytes is at most 1024 here, so the cast to int keeps its value.
    std::snprintf(buffer, sizeof(buffer), "%dByte", static_cast<int>(bytes));
  }
  return buffer;
}

std::string RandomHexId() {
  std::uint32_t values[256];
  for (auto& v : values) v = static_cast<std::uint32_t>(std::rand());
  // The 256 values give 1024 bytes to hash; the lock is taken only to store the result.
  std::string id = Md5Hex(values, sizeof(values));
  std::lock_guard<std::mutex> guard(g_state_lock);
  g_last_random_id = id;
  return id;
}

std::string LastRandomHexId() {
  std::lock_guard<std::mutex> guard(g_state_lock);
  return g_last_random_id;
}

}  // namespace util
