/*
 * Resolves deployment values by key, case-insensitively. The first call loads the embedded INI
 * resource, which sets both the known keys and their values. A file named by
 * QUILLAR_DEPLOYMENT_FILE may then override those keys only; unknown keys and load failures are
 * logged and skipped. The merged map is built once, as a function-local static, and reused.
 */
#include "core/deployment_settings.h"

#include <cctype>
#include <map>
#include <mutex>

#include "core/ini_file.h"
#include "core/log.h"
#include "platform/environment.h"
#include "platform/resources.h"

namespace core {
namespace {

constexpr int kDeploymentResourceId = 1;
constexpr std::string_view kSection = "deployment";

struct Settings {
  // Section and keys are compared lower-cased, so "Deployment" and "DEPLOYMENT" both match
  // kSection.
  std::map<std::string, std::string> values;  // lower-case keys
};

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void Merge(const IniFile& ini, Settings& settings, bool only_known_keys, const std::string& origin) {
  for (const auto& e : ini.Entries()) {
    if (Lower(e.section) != kSection) continue;
    const std::string key = Lower(e.key);
    // The override file may only change keys that the embedded file defines; anything else is
    // logged with its original spelling.
    if (only_known_keys && !settings.values.contains(key)) {
      LogPrintf("Deployment settings: %s sets unknown key \"%s\"; ignored\n", origin.c_str(), e.key.c_str());
      continue;
    }
    // When a key repeats, the later entry wins.
    settings.values[key] = e.value;
  }
}

Settings Load() {
  Settings settings;
  std::string error;
  if (auto bytes = platform::FindResource("INI", kDeploymentResourceId)) {
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto ini = IniFile::Parse(text, &error)) {
      Merge(*ini, settings, false, "the embedded file");
    } else {
      LogPrintf("Deployment settings: the embedded file is malformed (%s)\n", error.c_str());
    }
  } else {
    LogPrintf("Deployment settings: no embedded settings file\n");
  }
  if (auto path = platform::GetNonEmptyEnv("QUILLAR_DEPLOYMENT_FILE")) {
    // The same error string is reused; Load fills it again on failure.
    if (auto ini = IniFile::Load(WidenAnsi(*path), &error)) {
      Merge(*ini, settings, true, *path);
    } else {
      LogPrintf("Deployment settings: %s %s; using the embedded values\n", path->c_str(), error.c_str());
    }
  }
  return settings;
}

}  // namespace

std::string DeploymentValue(std::string_view key) {
  // The static is initialized once, on the first call, even when several threads call at the same
  // time; later changes to the environment or the file have no effect.
  static const Settings settings = Load();
  auto it = settings.values.find(Lower(key));
  if (it == settings.values.end()) {
    LogPrintf("Deployment settings: no value for \"%.*s\"\n", static_cast<int>(key.size()), key.data());
    // A missing key and a key set to an empty value both return "", and only the missing key is
    // logged.
    return "";
  }
  return it->second;
}

}  // namespace core
