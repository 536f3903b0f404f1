#include "core/temporary_folder.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"
#include "platform/private_file.h"

namespace core {
namespace {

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
  // The tick count begins the name as the system names these folders; the random rest makes the
  // name impossible to guess or take first in a folder every user may write (/tmp).
  const std::wstring folder = platform::MakePrivateFolder(platform::PathAppend(*temp, TickName()));
  return folder.empty() ? L"" : folder + platform::kPathSeparator;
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
