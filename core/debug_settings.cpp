#include "core/debug_settings.h"

#include "core/ini_file.h"
#include "core/log.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"

namespace core {

std::wstring DebugSettingsPath(bool create) {
  return DocumentsPath(L"", create, WidenAnsi(kDebugSettingsFileName));
}

bool DebugSettingsFileExists() {
  const std::wstring path = DebugSettingsPath(false);
  return !path.empty() && platform::FileExists(path);
}

int ReadDebugInt(const char* key, int default_value) {
  const std::wstring path = DebugSettingsPath(false);
  if (path.empty() || !platform::PathExists(path)) return default_value;
  std::string error;
  auto ini = IniFile::Load(path, &error);
  if (!ini) {
    LogPrintf("Debug settings %s: %s; every key stays off\n", NarrowOem(path).c_str(), error.c_str());
    return default_value;
  }
  return ini->GetInt(kDebugSection, key, default_value);
}

bool ReadDebugFlag(const char* key) { return ReadDebugInt(key, 0) == 1; }

}  // namespace core
