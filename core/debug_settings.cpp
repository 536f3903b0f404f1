/*
 * Reads integer keys from the debug settings file in the Documents folder. The file is parsed
 * again on every read. A file that cannot be parsed, or lines that had to be skipped, are logged
 * at most once per path per process, through a mutex-guarded set. Read failures fall back to the
 * caller's default.
 */
#include "core/debug_settings.h"

#include <mutex>
#include <set>

#include "core/ini_file.h"
#include "core/log.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"

namespace core {
namespace {

// The file is read once per key; its author needs to hear about a fault once, not per key.
bool FirstReportFor(const std::wstring& path) {
  static std::mutex lock;
  static std::set<std::wstring> reported;
  std::lock_guard<std::mutex> hold(lock);
  // insert reports true only the first time a path is seen, so later reads of any key stay silent.
  return reported.insert(path).second;
}

// "3 (no "="), 7 (key seen before)", at most kListed lines, then how many more.
std::string Describe(const std::vector<IniFile::SkippedLine>& skipped) {
  // Example: with 25 skipped lines, the first 20 are listed, followed by " and 5 more".
  constexpr std::size_t kListed = 20;
  std::string text;
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    const auto& line = skipped[i];
    if (i == kListed) {
      text += " and " + std::to_string(skipped.size() - kListed) + " more";
      break;
    }
    if (!text.empty()) text += ", ";
    text += std::to_string(line.number);
    // Any reason other than a missing "=" is shown as a repeated key.
    text += line.reason == IniFile::SkippedLine::Reason::kNoEqualsSign ? " (no \"=\")" : " (key seen before)";
  }
  return text;
}

}  // namespace

std::wstring DebugSettingsPath(bool create) {
  return DocumentsPath(L"", create, WidenAnsi(kDebugSettingsFileName));
}

bool DebugSettingsFileExists() {
  const std::wstring path = DebugSettingsPath(false);
  return !path.empty() && platform::FileExists(path);
}

int ReadDebugInt(const char* key, int default_value) {
  const std::wstring path = DebugSettingsPath(false);
  // Without a resolvable path, or when nothing exists at it, the default is returned and nothing
  // is logged.
  if (path.empty() || !platform::PathExists(path)) return default_value;
  std::string error;
  std::vector<IniFile::SkippedLine> skipped;
  auto ini = IniFile::LoadProfile(path, &error, &skipped);
  if (!ini) {
    if (FirstReportFor(path)) {
      LogPrintf("Debug settings %s %s; every key stays off\n", NarrowOem(path).c_str(), error.c_str());
    }
    return default_value;
  }
  if (!skipped.empty() && FirstReportFor(path)) {
    LogPrintf("Debug settings %s: lines skipped: %s\n", NarrowOem(path).c_str(), Describe(skipped).c_str());
  }
  return ini->GetInt(kDebugSection, key, default_value);
}

// Only an exact 1 counts: 2 or -1 read as off.
bool ReadDebugFlag(const char* key) { return ReadDebugInt(key, 0) == 1; }

}  // namespace core
