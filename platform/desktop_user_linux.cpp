#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/desktop_user.h"
#include "platform/environment.h"
#include "platform/privileges.h"
#include "platform/system_programs.h"

namespace platform {
namespace {

// What a program needs of the graphical session it is to appear in (besides the runtime
// folder and the session bus, which are per user).
constexpr const char* kSessionVariables[] = {"DISPLAY",          "WAYLAND_DISPLAY",     "XAUTHORITY",
                                             "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"};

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
  std::string text;
  // A process that ends while its environment is read fails the read, which the stream buffer
  // reports by throwing past the iterators: such a process has no session to lend.
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return env;
  }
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

// Processes of one user (not root) whose environment names a display, in pid order: where the
// variables of an already chosen user's session are copied from, never who is chosen.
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

// The standard program folders, in place of whatever PATH root was started with.
constexpr const char kUserPath[] = "/usr/local/bin:/usr/bin:/bin";

// The number of a display such as ":0", ":1.0" or "host:1" ("" when it names none).
std::string DisplayNumber(const std::string& display) {
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return "";
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  return ParseId(number) ? number : "";
}

// Whether the X server of the display runs as root in root's own socket folder: the folder
// belongs to root and is sticky (nobody else can remove or replace root's entries in it), and
// the socket itself is root's. Otherwise, *why says what failed.
bool DisplayIsRoots(const std::string& display, std::string* why) {
  const std::string number = DisplayNumber(display);
  if (number.empty()) {
    *why = "DISPLAY " + display + " names no local display";
    return false;
  }
  const std::string folder = X11SocketFolder();
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & S_ISVTX) == 0) {
    *why = "the socket folder " + folder + " is not root's sticky folder";
    return false;
  }
  const std::string socket = folder + "/X" + number;
  if (::lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    *why = "display " + display + " has no socket " + socket;
    return false;
  }
  if (st.st_uid != 0) {
    *why = "the socket of display " + display + " belongs to user " + std::to_string(st.st_uid) +
           ", which does not make that user the desktop user";
    return false;
  }
  return true;
}

// --- logind ---------------------------------------------------------------------------------

struct LogindSession {
  std::string id;
  std::optional<std::uint32_t> uid;
  bool active = false;
  std::string type;
  std::string display;
  std::string seat;
  std::string session_class;
};

std::optional<std::string> Loginctl(std::vector<std::string> arguments) {
  ChildProcessOptions options;
  options.argv = {SystemProgram("loginctl")};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.environment_changes = {{"SYSTEMD_PAGER", ""}, {"SYSTEMD_COLORS", "0"}};
  std::string output;
  int error = 0;
  const auto code = RunAndCapture(options, &output, &error);
  if (!code || *code != 0) return std::nullopt;
  return output;
}

std::vector<LogindSession> LogindSessions() {
  std::vector<LogindSession> sessions;
  const auto list = Loginctl({"list-sessions", "--no-legend"});
  if (!list) return sessions;
  std::istringstream lines(*list);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    LogindSession session;
    if (!(words >> session.id)) continue;
    // Only plain session names reach loginctl's argument vector as an id.
    if (!std::all_of(session.id.begin(), session.id.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
      continue;
    const auto details = Loginctl({"show-session", session.id, "-p", "User", "-p", "Active", "-p", "Type", "-p",
                                   "Display", "-p", "Seat", "-p", "Class"});
    if (!details) continue;
    std::istringstream properties(*details);
    std::string property;
    while (std::getline(properties, property)) {
      const auto eq = property.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = property.substr(0, eq);
      const std::string value = property.substr(eq + 1);
      if (key == "User") session.uid = ParseId(value);
      if (key == "Active") session.active = value == "yes";
      if (key == "Type") session.type = value;
      if (key == "Display") session.display = value;
      if (key == "Seat") session.seat = value;
      if (key == "Class") session.session_class = value;
    }
    sessions.push_back(std::move(session));
  }
  return sessions;
}

// The active graphical session of a seat: the one of our display when there is one, else the
// one of seat0, else any.
std::optional<LogindSession> ActiveGraphicalSession() {
  std::vector<LogindSession> candidates;
  for (auto& s : LogindSessions()) {
    const bool graphical = s.type == "x11" || s.type == "wayland" || s.type == "mir";
    if (s.active && graphical && s.uid && !s.seat.empty() && s.session_class != "greeter") {
      candidates.push_back(std::move(s));
    }
  }
  if (candidates.empty()) return std::nullopt;
  if (const auto ours = GetNonEmptyEnv("DISPLAY")) {
    for (const auto& s : candidates) {
      if (!s.display.empty() && s.display == *ours) return s;
    }
  }
  for (const auto& s : candidates) {
    if (s.seat == "seat0") return s;
  }
  return candidates.front();
}

struct Candidate {
  std::uint32_t uid;
  std::string how_found;
  std::string session_display;  // the display logind names for the session, if any
};

std::optional<Candidate> FindCandidate(std::string* why_not) {
  for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
    if (const auto text = GetNonEmptyEnv(variable)) {
      if (const auto uid = ParseId(*text); uid && *uid != 0 && LookUp(*uid)) return Candidate{*uid, variable, ""};
    }
  }
  if (const auto session = ActiveGraphicalSession(); session && LookUp(*session->uid)) {
    return Candidate{*session->uid, "the active session " + session->id + " (logind)", session->display};
  }
  // Nobody else is at the desktop: root is, when the display is root's own.
  const auto display = GetNonEmptyEnv("DISPLAY");
  std::string why = "we have no DISPLAY";
  if (display && DisplayIsRoots(*display, &why)) {
    return Candidate{0, "root's own display " + *display, ""};
  }
  *why_not =
      "no desktop user was found: PKEXEC_UID and SUDO_UID name no user other than root, logind reports no active "
      "graphical session, and the display is not root's own (" +
      why + ")";
  return std::nullopt;
}

std::vector<std::pair<std::string, std::optional<std::string>>> EnvironmentFor(const Account& account,
                                                                               const std::string& session_display) {
  std::vector<std::pair<std::string, std::optional<std::string>>> changes = {
      {"HOME", account.home}, {"USER", account.name}, {"LOGNAME", account.name}, {"PATH", kUserPath}};
  if (!account.shell.empty()) changes.emplace_back("SHELL", account.shell);

  // The session's own values, taken from a process of that user in it (for root: ours).
  const auto processes = account.uid == 0 ? std::vector<SessionProcess>{} : GraphicalProcesses(account.uid);
  const SessionProcess* session = Choose(processes);
  auto session_value = [&](const char* variable) -> std::optional<std::string> {
    if (session != nullptr) {
      const std::string* value = Find(session->env, variable);
      return value != nullptr ? std::optional<std::string>(*value) : std::nullopt;
    }
    if (std::string_view(variable) == "DISPLAY" && !session_display.empty()) return session_display;
    // Without a session process to copy from, ours stay (sudo keeps the user's display).
    return GetEnv(variable);
  };
  for (const char* variable : kSessionVariables) {
    if (auto value = session_value(variable)) changes.emplace_back(variable, std::move(*value));
  }
  if (auto lang = session != nullptr ? session_value("LANG") : GetEnv("LANG")) changes.emplace_back("LANG", *lang);

  // The runtime folder and the session bus are per user: never hand over root's to another.
  const std::string runtime = "/run/user/" + std::to_string(account.uid);
  struct stat st;
  const bool has_runtime = ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == account.uid;
  if (session != nullptr && Find(session->env, "XDG_RUNTIME_DIR") != nullptr) {
    changes.emplace_back("XDG_RUNTIME_DIR", *Find(session->env, "XDG_RUNTIME_DIR"));
  } else if (account.uid == 0 && GetEnv("XDG_RUNTIME_DIR")) {
    changes.emplace_back("XDG_RUNTIME_DIR", *GetEnv("XDG_RUNTIME_DIR"));
  } else if (has_runtime) {
    changes.emplace_back("XDG_RUNTIME_DIR", runtime);
  }
  if (session != nullptr && Find(session->env, "DBUS_SESSION_BUS_ADDRESS") != nullptr) {
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS", *Find(session->env, "DBUS_SESSION_BUS_ADDRESS"));
  } else if (account.uid == 0 && GetEnv("DBUS_SESSION_BUS_ADDRESS")) {
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS", *GetEnv("DBUS_SESSION_BUS_ADDRESS"));
  } else if (has_runtime && ::stat((runtime + "/bus").c_str(), &st) == 0) {
    changes.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
  }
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
  std::string why;
  const auto candidate = FindCandidate(&why);
  if (!candidate) {
    if (why_not != nullptr) *why_not = why;
    return std::nullopt;
  }
  const auto account = LookUp(candidate->uid);
  if (!account) {
    if (why_not != nullptr) *why_not = "the desktop user " + std::to_string(candidate->uid) + " has no account";
    return std::nullopt;
  }
  return DesktopUser{{account->uid, account->gid, account->name},
                     account->home,
                     candidate->how_found,
                     EnvironmentFor(*account, candidate->session_display)};
}

}  // namespace platform
