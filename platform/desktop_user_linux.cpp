#include "platform/desktop_user.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "platform/environment.h"
#include "platform/privileges.h"

namespace platform {
namespace {

// What a program needs of the graphical session it is to appear in.
constexpr const char* kSessionVariables[] = {"DISPLAY",          "WAYLAND_DISPLAY",    "XAUTHORITY",
                                             "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"};
// Left behind by pkexec and sudo; they describe our elevation, not the user's session.
constexpr const char* kElevationTraces[] = {"PKEXEC_UID", "SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND", "MAIL"};

using Environ = std::vector<std::pair<std::string, std::string>>;

struct Account {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string name;
  std::string home;
  std::string shell;
};

std::optional<Account> LookUp(std::uint32_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  return Account{found->pw_uid, found->pw_gid, found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : "",
                 found->pw_shell ? found->pw_shell : ""};
}

std::optional<std::uint32_t> ParseId(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

const std::string* Find(const Environ& env, std::string_view name) {
  for (const auto& [key, value] : env) {
    if (key == name) return &value;
  }
  return nullptr;
}

Environ ReadEnviron(int pid) {
  Environ env;
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view item(text.data() + start, end - start);
    if (const auto eq = item.find('='); eq != std::string_view::npos && eq > 0) {
      env.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
    }
    start = end + 1;
  }
  return env;
}

struct SessionProcess {
  int pid;
  std::uint32_t uid;
  Environ env;
};

// Processes of users other than root whose environment names a display, in pid order.
std::vector<SessionProcess> GraphicalProcesses(std::optional<std::uint32_t> only_uid) {
  std::vector<SessionProcess> found;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return found;
  std::vector<int> pids;
  while (const dirent* e = ::readdir(dir)) {
    if (auto pid = ParseId(e->d_name)) pids.push_back(static_cast<int>(*pid));
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  for (int pid : pids) {
    struct stat st;
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid == 0) continue;
    if (only_uid && st.st_uid != *only_uid) continue;
    Environ env = ReadEnviron(pid);
    if (Find(env, "DISPLAY") == nullptr && Find(env, "WAYLAND_DISPLAY") == nullptr) continue;
    found.push_back({pid, st.st_uid, std::move(env)});
  }
  return found;
}

// The process to take the session from: one on our display when we have one, else the first.
const SessionProcess* Choose(const std::vector<SessionProcess>& processes) {
  if (processes.empty()) return nullptr;
  if (const auto ours = GetNonEmptyEnv("DISPLAY")) {
    for (const auto& p : processes) {
      if (const std::string* display = Find(p.env, "DISPLAY"); display != nullptr && *display == *ours) return &p;
    }
  }
  return &processes.front();
}

// The owner of the X server socket of a display such as ":0" or ":1.0", when that is not root
// (a rootless X server or Xwayland runs as the session's user).
std::optional<std::uint32_t> DisplaySocketOwner(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string_view number(display);
  number.remove_prefix(colon + 1);
  number = number.substr(0, number.find('.'));
  if (!ParseId(number)) return std::nullopt;
  struct stat st;
  if (::stat(("/tmp/.X11-unix/X" + std::string(number)).c_str(), &st) != 0 || st.st_uid == 0) return std::nullopt;
  return st.st_uid;
}

struct Candidate {
  std::uint32_t uid;
  std::string how_found;
};

std::optional<Candidate> FindCandidate() {
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    if (const auto text = GetNonEmptyEnv(variable)) {
      if (const auto uid = ParseId(*text); uid && *uid != 0 && LookUp(*uid)) return Candidate{*uid, variable};
    }
  }
  if (const auto display = GetNonEmptyEnv("DISPLAY")) {
    if (const auto uid = DisplaySocketOwner(*display); uid && LookUp(*uid)) {
      return Candidate{*uid, "the owner of display " + *display};
    }
  }
  const auto processes = GraphicalProcesses(std::nullopt);
  if (const SessionProcess* p = Choose(processes); p != nullptr && LookUp(p->uid)) {
    return Candidate{p->uid, "the graphical session of process " + std::to_string(p->pid)};
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::optional<std::string>>> EnvironmentFor(const Account& account) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
      {"HOME", account.home}, {"USER", account.name}, {"LOGNAME", account.name}};
  if (!account.shell.empty()) changes.emplace_back("SHELL", account.shell);

  const auto processes = GraphicalProcesses(account.uid);
  const SessionProcess* session = Choose(processes);
  for (const char* variable : kSessionVariables) {
    // Without a session of the user to copy from, ours stays (sudo keeps the user's display).
    if (const std::string* value = session ? Find(session->env, variable) : nullptr) {
      changes.emplace_back(variable, *value);
    }
  }
  // The runtime folder and the session bus are per user: never hand over root's.
  const std::string runtime = "/run/user/" + std::to_string(account.uid);
  const std::string* session_runtime = session ? Find(session->env, "XDG_RUNTIME_DIR") : nullptr;
  const std::string* session_bus = session ? Find(session->env, "DBUS_SESSION_BUS_ADDRESS") : nullptr;
  struct stat st;
  const bool has_runtime = ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == account.uid;
  if (session_runtime != nullptr) {
    changes.emplace_back("XDG_RUNTIME_DIR", *session_runtime);
  } else {
    changes.emplace_back("XDG_RUNTIME_DIR", has_runtime ? std::optional<std::string>(runtime) : std::nullopt);
  }
  if (session_bus != nullptr) {
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS", *session_bus);
  } else {
    const bool has_bus = has_runtime && ::stat((runtime + "/bus").c_str(), &st) == 0;
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS",
                         has_bus ? std::optional<std::string>("unix:path=" + runtime + "/bus") : std::nullopt);
  }
  for (const char* variable : kElevationTraces) changes.emplace_back(variable, std::nullopt);
  return changes;
}

}  // namespace

std::optional<DesktopUser> FindDesktopUser(std::string* why_not) {
  if (!IsElevated()) {
    const auto account = LookUp(::getuid());
    if (!account) {
      if (why_not != nullptr) *why_not = "our own user id " + std::to_string(::getuid()) + " has no account";
      return std::nullopt;
    }
    return DesktopUser{{account->uid, account->gid, account->name}, account->home, "the current user", {}};
  }
  const auto candidate = FindCandidate();
  if (!candidate) {
    if (why_not != nullptr) {
      *why_not =
          "no desktop user was found: PKEXEC_UID and SUDO_UID name no user, and no graphical session of a user other "
          "than root is running";
    }
    return std::nullopt;
  }
  const auto account = LookUp(candidate->uid);
  if (!account) {
    if (why_not != nullptr) *why_not = "the desktop user " + std::to_string(candidate->uid) + " has no account";
    return std::nullopt;
  }
  return DesktopUser{{account->uid, account->gid, account->name}, account->home, candidate->how_found,
                     EnvironmentFor(*account)};
}

}  // namespace platform
