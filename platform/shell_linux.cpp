#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/desktop_user.h"
#include "platform/diagnostics.h"
#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/privileges.h"
#include "platform/process_table.h"
#include "platform/redirect_page.h"
#include "platform/sealed_program.h"
#include "platform/shell.h"
#include "platform/system_programs.h"
#include "platform/trusted_folder.h"
#include "platform/win32_error.h"

namespace platform {
namespace {

// xdg-open hands the address to the user's browser and ends; one that takes longer than this
// is busy running a handler in the foreground, which means the page is being opened.
constexpr std::uint32_t kOpenWaitMs = 3000;
// How long a private page that sends the browser on to a secret address is kept.
constexpr int kRedirectPageSeconds = 60;
// pkexec's own answers: the prompt was dismissed; not authorized or failed.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecRefused = 127;
// ERROR_INVALID_DATA: a sealed program whose bytes are not the verified ones.
constexpr long kErrorInvalidData = 13;

ShellExecuteResult Failure(std::intptr_t instance, long error, std::string detail) {
  ShellExecuteResult result;
  result.instance = instance;
  result.error = error;
  result.detail = std::move(detail);
  return result;
}

ShellExecuteResult Started(std::unique_ptr<ChildProcess> process, bool keep) {
  ShellExecuteResult result;
  result.instance = kShellExecuteStarted;
  if (keep) result.process = std::move(process);
  return result;
}

ShellExecuteResult StartFailure(int err, const std::string& program) {
  const std::string detail = "cannot start " + program + ": " + std::strerror(err);
  switch (err) {
    case ENOENT:
      return Failure(SE_ERR_FNF, ERROR_FILE_NOT_FOUND, detail);
    case ENOTDIR:
      return Failure(SE_ERR_PNF, ERROR_PATH_NOT_FOUND, detail);
    case EACCES:
    case EPERM:
      return Failure(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED, detail);
    case ENOEXEC:
      return Failure(ERROR_BAD_FORMAT, ERROR_BAD_EXE_FORMAT, detail);
    case ENOMEM:
      return Failure(SE_ERR_OOM, ERROR_NOT_ENOUGH_MEMORY, detail);
    default:
      return Failure(SE_ERR_NOASSOC, ERROR_GEN_FAILURE, detail);
  }
}

bool IsProgram(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// A program name looked up on PATH as execvp would; a name with a "/" is taken as it is.
std::optional<std::string> FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsProgram(name) ? std::optional<std::string>(name) : std::nullopt;
  const std::string path = GetNonEmptyEnv("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find(':', start);
    std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (folder.empty()) folder = ".";
    if (const std::string candidate = folder + "/" + name; IsProgram(candidate)) return candidate;
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string Absolute(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(std::strlen(cwd.c_str()));
  return cwd + "/" + path;
}

// "https:", "mailto:", "file:"... (two characters at least: "c:" would be a drive letter).
bool LooksLikeAddress(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::vector<std::string> Arguments(const std::string& program, const std::vector<std::wstring>& parameters) {
  std::vector<std::string> argv = {program};
  for (const auto& p : parameters) argv.push_back(NativePath(p));
  return argv;
}

ShellExecuteResult Open(const ShellExecuteRequest& request, const std::string& address) {
  ChildProcessOptions options;
  options.working_directory = NativePath(request.directory);
  std::string target = address;
  std::optional<std::string> runtime_folder;
  if (IsElevated()) {
    // Whatever "open" starts belongs to the person at the desktop: root only in root's own
    // session (platform/desktop_user.h).
    std::string why;
    auto user = FindDesktopUser(&why);
    if (!user) return Failure(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED, "nothing is opened: " + why);
    options.run_as = user->identity;
    runtime_folder = "";
    for (const auto& [name, value] : user->environment_changes) {
      if (name == "XDG_RUNTIME_DIR" && value) runtime_folder = *value;
    }
    options.environment_changes = std::move(user->environment_changes);
  }

  std::optional<RedirectPage> page;
  if (request.secret_address && LooksLikeAddress(target)) {
    std::string why;
    page = WriteRedirectPage(target, options.run_as, runtime_folder, &why);
    if (!page) return Failure(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED, "the page is not opened: " + why);
    target = page->path;
  }
  // The page must outlive xdg-open's hand-over to a browser that may load it only later.
  struct PageRemoval {
    const std::optional<RedirectPage>& page;
    const std::optional<UserIdentity>& user;
    ~PageRemoval() {
      if (page) RemoveRedirectPageLater(*page, user, kRedirectPageSeconds);
    }
  } removal{page, options.run_as};

  if (!LooksLikeAddress(target) && IsProgram(target)) {
    const std::string program = Absolute(target);
    options.argv = Arguments(program, request.parameters);
    options.detached = !request.keep_process;
    int err = 0;
    auto child = ChildProcess::Start(options, &err);
    if (!child) return StartFailure(err, program);
    return Started(std::move(child), request.keep_process);
  }

  const auto opener = FindProgram("xdg-open");
  if (!opener) return Failure(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, "xdg-open was not found on PATH");
  // A relative path that starts with "-" would reach xdg-open as an option.
  options.argv = {*opener, target.starts_with('-') ? "./" + target : target};
  int err = 0;
  auto child = ChildProcess::Start(options, &err);
  if (!child) return StartFailure(err, *opener);
  const auto code = child->Wait(kOpenWaitMs);
  if (!code || *code == 0) return Started(nullptr, false);
  switch (*code) {
    case 2:
      return Failure(SE_ERR_FNF, ERROR_FILE_NOT_FOUND, "xdg-open: " + target + " does not exist");
    case 3:
      return Failure(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, "xdg-open found no program to open " + target);
    default:
      return Failure(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION,
                     "xdg-open could not open " + target + " (exit code " + std::to_string(*code) + ")");
  }
}

// Waits until pkexec has either ended or become the program: after the approval pkexec
// replaces itself with the program (same process, the program's own argument vector).
ShellExecuteResult AwaitApproval(std::unique_ptr<ChildProcess> child,
                                 const std::vector<std::vector<std::string>>& stages, bool keep) {
  std::chrono::milliseconds pause(5);
  for (;;) {
    if (const auto code = child->Wait(static_cast<std::uint32_t>(pause.count()))) {
      if (*code == kPkexecDismissed) {
        return Failure(SE_ERR_ACCESSDENIED, ERROR_CANCELLED, "the request for administrator rights was dismissed");
      }
      if (*code == kPkexecRefused) {
        return Failure(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED,
                       "pkexec refused administrator rights (not authorized, or it failed)");
      }
      return Started(std::move(child), keep);  // approved; the program has run already
    }
    if (const auto args = ProcessArguments(child->pid())) {
      for (const auto& stage : stages) {
        if (*args == stage) return Started(std::move(child), keep);
      }
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

enum class Elevation { kPkexec, kNone };

// QUILLAR_ELEVATION: how a non-root run gets administrator rights for "runas".
Elevation ElevationMode() {
  const auto value = GetEnv("QUILLAR_ELEVATION");
  if (!value || value->empty() || *value == "pkexec") return Elevation::kPkexec;
  if (*value == "none") return Elevation::kNone;
  ReportDiagnostic("QUILLAR_ELEVATION=\"" + *value + "\" is not known (pkexec or none); pkexec is used.");
  return Elevation::kPkexec;
}

// The folders of the variables handed through an elevation: the elevated program writes below
// them as root, so they and every folder above them must be root's alone (a user who can
// change any of them can plant a link that redirects root's writes).
const char* const kPassedFolders[] = {"QUILLAR_SANDBOX", "QUILLAR_REGISTRY_DIR", "ProgramW6432"};

std::optional<std::string> UntrustedPassedFolder() {
  for (const char* name : kPassedFolders) {
    const auto value = GetNonEmptyEnv(name);
    if (!value) continue;
    if (std::string why; !IsRootOnlyFolder(*value, &why)) return std::string(name) + ": " + why;
  }
  return std::nullopt;
}

ShellExecuteResult StartDirectly(ChildProcessOptions options, std::vector<std::string> program_argv,
                                 const std::string& program, bool keep) {
  options.argv = std::move(program_argv);
  options.detached = !keep;
  int err = 0;
  auto child = ChildProcess::Start(options, &err);
  if (!child) return StartFailure(err, program);
  return Started(std::move(child), keep);
}

ShellExecuteResult RunAs(const ShellExecuteRequest& request, const std::string& target) {
  std::optional<std::string> program;
  if (request.sealed_program) {
    // Exactly the bytes that were verified, checked once more right before they start.
    if (std::string why; !request.sealed_program->Verify(&why)) {
      return Failure(SE_ERR_ACCESSDENIED, kErrorInvalidData, "the verified program is refused: " + why);
    }
    // The copy becomes the standard input of whatever starts it (pkexec or the program), which
    // runs its own /proc/self/fd/0: nothing names a file through our process, which may be
    // gone, its pid reused, by the time the prompt is approved.
    program = SealedProgram::kExecPath;
  } else {
    program =
        target.find('/') != std::string::npos ? std::optional<std::string>(Absolute(target)) : FindProgram(target);
    struct stat st;
    if (!program || ::stat(program->c_str(), &st) != 0) {
      return Failure(SE_ERR_FNF, ERROR_FILE_NOT_FOUND, "cannot start " + target + ": it does not exist");
    }
  }
  ChildProcessOptions options;
  options.working_directory = NativePath(request.directory);
  if (request.sealed_program) options.stdin_descriptor = request.sealed_program->descriptor();
  const std::vector<std::string> program_argv = Arguments(*program, request.parameters);

  if (IsElevated()) return StartDirectly(options, program_argv, *program, request.keep_process);
  // Skipping the request never raises rights: the program simply runs as we do.
  if (ElevationMode() == Elevation::kNone) return StartDirectly(options, program_argv, *program, request.keep_process);

  const std::string pkexec = SystemProgram("pkexec");
  if (!IsProgram(pkexec)) {
    return Failure(SE_ERR_ACCESSDENIED, ERROR_ELEVATION_REQUIRED,
                   pkexec + " was not found: " + *program + " cannot get administrator rights");
  }
  if (!request.sealed_program && !IsProgram(*program)) return StartFailure(EACCES, *program);
  if (const auto untrusted = UntrustedPassedFolder()) {
    return Failure(SE_ERR_ACCESSDENIED, ERROR_ACCESS_DENIED,
                   "the sandbox cannot be handed to an elevated program: " + *untrusted);
  }
  // pkexec runs the program in a fresh, minimal environment and in root's home folder unless
  // told to keep ours.
  options.argv = {pkexec, "--keep-cwd"};
  std::vector<std::vector<std::string>> stages = {program_argv};
  std::vector<std::string> assignments;
  for (const auto& name : ElevationPassThroughVariables()) {
    if (const auto value = GetEnv(name.c_str())) assignments.push_back(name + "=" + *value);
  }
  if (!assignments.empty()) {
    const std::string env = SystemProgram("env");
    if (!IsProgram(env)) return Failure(SE_ERR_NOASSOC, ERROR_GEN_FAILURE, env + " was not found");
    // env would take a program path holding "=" for one more variable.
    if (program->find('=') != std::string::npos) {
      return Failure(SE_ERR_FNF, ERROR_BAD_PATHNAME, "cannot hand the sandbox to " + *program + ": its path holds '='");
    }
    std::vector<std::string> env_stage = {env};
    env_stage.insert(env_stage.end(), assignments.begin(), assignments.end());
    env_stage.insert(env_stage.end(), program_argv.begin(), program_argv.end());
    options.argv.insert(options.argv.end(), env_stage.begin(), env_stage.end());
    stages.push_back(std::move(env_stage));
  } else {
    options.argv.insert(options.argv.end(), program_argv.begin(), program_argv.end());
  }
  int err = 0;
  auto child = ChildProcess::Start(options, &err);
  if (!child) return StartFailure(err, pkexec);
  return AwaitApproval(std::move(child), stages, request.keep_process);
}

}  // namespace

const std::vector<std::string>& ElevationPassThroughVariables() {
  static const std::vector<std::string> names = {"QUILLAR_SANDBOX",    "QUILLAR_REGISTRY_DIR", "ProgramW6432",
                                                 "QUILLAR_OS_VERSION", "QUILLAR_OS_BITS",      "QUILLAR_LANGID"};
  return names;
}

ShellExecuteResult ShellExecute(const ShellExecuteRequest& request) {
  const std::string target = NativePath(request.file);
  if (target.empty()) return Failure(SE_ERR_FNF, ERROR_FILE_NOT_FOUND, "nothing to start");
  if (request.verb.empty() || request.verb == L"open") return Open(request, target);
  if (request.verb == L"runas") return RunAs(request, target);
  return Failure(SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, "the verb " + NativePath(request.verb) + " is not known");
}

}  // namespace platform
