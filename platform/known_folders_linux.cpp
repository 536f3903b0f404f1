#include "platform/known_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string_view>

#include "platform/codepage.h"
#include "platform/environment.h"

namespace platform {
namespace {

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether HOME, the XDG variables and TMPDIR say where our folders are. Not as root: a root run
// that kept a user's environment (sudo -E, a root shell started from the user's) would
// otherwise write into that user's folders, where the user can plant links to root's files.
// Root's folders come from root's entry in the password database instead. Test builds let
// a test process run as root keep its sandboxed home (QUILLAR_ROOT_FOLDERS_FROM_ENV=1, set by
// the test main); a release build never reads that variable.
bool FoldersFromEnvironment() {
  if (::geteuid() != 0) return true;
#ifdef QUILLAR_TEST_SWITCHES
  if (auto value = GetNonEmptyEnv("QUILLAR_ROOT_FOLDERS_FROM_ENV"); value && *value == "1") return true;
#endif
  return false;
}

// A variable that names one of the user's folders, as far as we may take it from the environment.
std::optional<std::string> UserFolderVariable(const char* name) {
  if (!FoldersFromEnvironment()) return std::nullopt;
  return GetNonEmptyEnv(name);
}

std::optional<std::string> HomeDir() {
  if (auto home = UserFolderVariable("HOME")) return StripTrailingSlashes(*home);
  if (const passwd* pw = getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir) {
    return StripTrailingSlashes(pw->pw_dir);
  }
  return std::nullopt;
}

// $VAR when set to an absolute path, else $HOME + fallback.
std::optional<std::string> XdgBaseDir(const char* var, std::string_view fallback) {
  if (auto v = UserFolderVariable(var); v && v->front() == '/') return StripTrailingSlashes(*v);
  auto home = HomeDir();
  if (!home) return std::nullopt;
  return *home + std::string(fallback);
}

// Looks up XDG_<NAME>_DIR: the environment first (as xdg-user-dir does), then
// $XDG_CONFIG_HOME/user-dirs.dirs, whose values are "$HOME/..." or absolute paths.
std::optional<std::string> XdgUserDir(const std::string& key) {
  if (auto v = UserFolderVariable(key.c_str()); v && v->front() == '/') return StripTrailingSlashes(*v);
  auto home = HomeDir();
  auto config = XdgBaseDir("XDG_CONFIG_HOME", "/.config");
  if (!home || !config) return std::nullopt;
  std::ifstream in(*config + "/user-dirs.dirs");
  std::string line;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view rest(line);
    rest.remove_prefix(start);
    if (!rest.starts_with(key) || rest.size() <= key.size() || rest[key.size()] != '=') continue;
    rest.remove_prefix(key.size() + 1);
    if (rest.size() < 2 || rest.front() != '"') continue;
    const auto close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string value(rest.substr(1, close - 1));
    if (value.starts_with("$HOME")) {
      value = *home + value.substr(5);
    } else if (value.empty() || value.front() != '/') {
      continue;  // relative values are not valid in user-dirs.dirs
    }
    found = StripTrailingSlashes(value);
  }
  return found;
}

std::string MachineRoot() {
  if (auto sandbox = GetNonEmptyEnv("QUILLAR_SANDBOX")) return StripTrailingSlashes(*sandbox);
  return "";
}

std::optional<std::string> Resolve(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::kHome:
      return HomeDir();
    case KnownFolder::kDocuments:
      if (auto dir = XdgUserDir("XDG_DOCUMENTS_DIR")) return dir;
      if (auto home = HomeDir()) return *home + "/Documents";
      return std::nullopt;
    case KnownFolder::kDesktop:
      if (auto dir = XdgUserDir("XDG_DESKTOP_DIR")) return dir;
      if (auto home = HomeDir()) return *home + "/Desktop";
      return std::nullopt;
    case KnownFolder::kRoamingAppData:
      return XdgBaseDir("XDG_CONFIG_HOME", "/.config");
    case KnownFolder::kUserState:
      return XdgBaseDir("XDG_STATE_HOME", "/.local/state");
    case KnownFolder::kPrograms:
      if (auto data = XdgBaseDir("XDG_DATA_HOME", "/.local/share")) return *data + "/applications";
      return std::nullopt;
    case KnownFolder::kCommonPrograms:
      return MachineRoot() + "/usr/share/applications";
    case KnownFolder::kProgramFiles:
      if (auto pf = GetNonEmptyEnv("ProgramW6432")) return StripTrailingSlashes(*pf);
      return MachineRoot() + "/opt";
    case KnownFolder::kMachineState:
      return MachineRoot() + "/var/lib";
    case KnownFolder::kTemp:
      if (auto tmp = UserFolderVariable("TMPDIR"); tmp && tmp->front() == '/') return StripTrailingSlashes(*tmp);
      return std::string("/tmp");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::wstring> GetKnownFolder(KnownFolder folder) {
  auto path = Resolve(folder);
  if (!path) return std::nullopt;
  return NarrowToWide(*path, CodePage::kAnsi);
}

}  // namespace platform
