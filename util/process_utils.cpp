/*
 * Wraps the platform's process-table, privilege, shell and power calls for the installer.
 * FindProcessByName and KillProcessByName each take a fresh process snapshot and share FirstMatch,
 * which narrows the wide program name to ANSI once and returns the first entry, in snapshot order,
 * that passes Matches. RunAsShellUser chooses between the shell and a detached child started under
 * the desktop user's identity, based on IsVistaOrLater and IsUserAdmin. IsUserAdmin and
 * EnableShutdownPrivilege both report platform::IsElevated, so RestartWindows's privilege check is
 * only an elevation check.
 */
#include "util/process_utils.h"

#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/privileges.h"
#include "platform/process_table.h"
#include "platform/shell.h"
#include "platform/system_power.h"
#include "platform/system_profile.h"
#include "platform/win32_error.h"
#include "util/os_queries.h"

namespace util {
namespace {

// The image path is read into a MAX_PATH buffer: the filter sees at most this much of it.
constexpr std::size_t kImagePathChars = platform::kMaxPath - 1;

// The name is checked first. The path filter applies only when there is both a filter and a
// readable image path, so an entry whose path cannot be read passes any filter. The path is
// widened, cut to kImagePathChars, then searched for the filter with a case-sensitive substring
// search. For example, a 300-character path keeps only its first 259 characters, so a filter that
// lies beyond them finds nothing.
bool Matches(const platform::ProcessEntry& entry, const std::string& name, const wchar_t* path_filter) {
  if (!platform::ProcessNameMatches(entry, name)) return false;
  if (path_filter == nullptr || !entry.image_path) return true;
  std::wstring path = platform::NarrowToWide(*entry.image_path, platform::CodePage::kAnsi);
  if (path.size() > kImagePathChars) path.resize(kImagePathChars);
  return path.find(path_filter) != std::wstring::npos;
}

std::optional<platform::ProcessEntry> FirstMatch(const std::vector<platform::ProcessEntry>& processes,
                                                 const std::wstring& exe_name, const wchar_t* path_filter) {
  const std::string name = platform::WideToNarrow(exe_name, platform::CodePage::kAnsi);
  for (const auto& entry : processes) {
    if (Matches(entry, name, path_filter)) return entry;
  }
  return std::nullopt;
}

}  // namespace

bool FindProcessByName(const std::wstring& exe_name, const wchar_t* path_filter) {
  const auto processes = platform::SnapshotProcesses();
  // A snapshot that cannot be taken reads as "not found", the same as no match.
  return processes && FirstMatch(*processes, exe_name, path_filter).has_value();
}

bool KillProcessByName(const std::wstring& exe_name, const wchar_t* path_filter) {
  const auto processes = platform::SnapshotProcesses();
  if (!processes) return false;
  const auto match = FirstMatch(*processes, exe_name, path_filter);
  // No matching process counts as success, because nothing is left to stop.
  if (!match) return true;
  const int err = platform::KillProcess(*match);
  // A process that ended on its own between the snapshot and the kill is stopped all the same.
  if (err == 0 || err == ESRCH) return true;
  // The log's readers know the Windows codes: 5 (access denied) for a process that is not ours.
  core::LogPrintf("Kill process error: %d ,process name: %s \n", static_cast<int>(platform::Win32ErrorFromErrno(err)),
                  WideToAnsi(exe_name).c_str());
  return false;
}

bool IsUserAdmin() { return platform::IsElevated(); }

bool IsVistaOrLater() { return platform::GetOsVersion().major >= 6; }

std::optional<platform::DesktopUser> GetShellUserToken() { return platform::FindDesktopUser(); }

bool RunAsShellUser(const std::wstring& file, const std::vector<std::wstring>& parameters, const std::wstring& folder,
                    int show_command) {
  // Only an elevated call on version 6 or later takes the desktop-user path. Every other case
  // hands the file to the shell and reports whether it started.
  if (!IsVistaOrLater() || !IsUserAdmin()) {
    platform::ShellExecuteRequest request;
    request.file = file;
    request.parameters = parameters;
    request.directory = folder;
    request.show = show_command;
    return platform::ShellExecute(request).started();
  }
  std::string why;
  auto user = platform::FindDesktopUser(&why);
  // A user found with uid 0 is discarded, and why is replaced so the log line below gives that
  // reason.
  if (user && user->identity.uid == 0) {
    user.reset();
    why = "the desktop user found is root";
  }
  if (!user) {
    core::LogPrintf("RunAsShellUser: %s is not started: %s\n", core::NarrowOem(file).c_str(), why.c_str());
    return false;
  }
  platform::ChildProcessOptions options;
  options.argv = {platform::NativePath(file)};
  for (const auto& p : parameters) options.argv.push_back(platform::NativePath(p));
  options.working_directory = platform::NativePath(folder);
  // The environment changes are moved out of user. After this, only its identity is read.
  options.environment_changes = std::move(user->environment_changes);
  options.run_as = user->identity;
  // Detached, so the call returns without waiting for the program.
  options.detached = true;
  int err = 0;
  if (!platform::ChildProcess::Start(options, &err)) {
    core::LogPrintf("RunAsShellUser: %s could not start as %s: %s\n", core::NarrowOem(file).c_str(),
                    user->identity.name.c_str(), std::strerror(err));
    return false;
  }
  return true;
}

bool EnableShutdownPrivilege() { return platform::IsElevated(); }

void RestartWindows() {
  core::LogPrintf("Do Restart ...");
  // The check only logs. The reboot is requested either way, and Reboot's result is not looked at.
  if (!EnableShutdownPrivilege()) core::LogPrintf("Get privilege fail !");
  platform::GetSystemPower().Reboot();
}

}  // namespace util
