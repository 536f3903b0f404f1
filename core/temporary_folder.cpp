#include "core/temporary_folder.h"

#include <cstdio>
#include <thread>

#include "platform/clock.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"

namespace core {
namespace {

// A name stays taken for at most a millisecond by our own callers; leftovers of other programs
// may hold a few more. Far beyond both, give up rather than spin for ever on a folder that
// cannot be written.
constexpr int kMaxAttempts = 100000;

std::wstring TickName() {
  wchar_t name[16];
  std::swprintf(name, sizeof(name) / sizeof(name[0]), L"%x", platform::GetTickCount());
  return name;
}

}  // namespace

std::wstring CreateTemporaryFolder() {
  const auto temp = platform::GetKnownFolder(platform::KnownFolder::kTemp);
  if (!temp) return L"";
  platform::CreateDirectories(*temp);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const std::wstring folder = platform::PathAppend(*temp, TickName());
    // mkdir both tests and takes the name, so two threads never end up sharing a folder.
    if (platform::MakeDirectory(folder)) return folder + platform::kPathSeparator;
    if (!platform::PathExists(folder)) return L"";  // not a taken name: the folder is not writable
    std::this_thread::yield();
  }
  return L"";
}

bool DeleteFolderTree(const std::wstring& path) {
  auto entries = platform::ListDirectory(path);
  if (!entries) return false;
  bool ok = true;
  for (const auto& entry : *entries) {
    const std::wstring child = platform::PathAppend(path, entry.name);
    ok = (entry.is_directory ? DeleteFolderTree(child) : platform::DeleteFile(child)) && ok;
  }
  return platform::RemoveDirectory(path) && ok;
}

}  // namespace core
