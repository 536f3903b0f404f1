// Starting web pages, documents and programs the way the Windows shell does ("open",
// "runas"), always with an argument vector and never through a command shell.
//
// "open": a program (an executable file) is started with the parameters; anything else (a web
// address, a document) goes to xdg-open as one argument. When we run as root, whatever "open"
// starts runs as the desktop user (platform/desktop_user.h); without one, nothing is started.
//
// "runas" (administrator rights): when we are root the program is started directly; otherwise
// through /usr/bin/pkexec (never one found on PATH), which asks the user to approve; with
// QUILLAR_ELEVATION=none the program is started directly without asking anyone (it then runs
// with our rights: the request is skipped, rights are never raised). A verified download is
// started as its sealed copy (sealed_program below), so what runs is exactly what was verified.
// The call returns once the approval is settled: a dismissed prompt (pkexec's exit 126) is
// ERROR_CANCELLED, a refusal ERROR_ACCESS_DENIED, and no pkexec at all ERROR_ELEVATION_REQUIRED.
// When the machine places are sandboxed (docs/environment.md), the sandbox variables are handed
// through pkexec, which otherwise clears the environment; their folders, and every folder above
// them, must be root's alone (IsRootOnlyFolder in platform/trusted_folder.h), else nothing is
// started. A sealed program reaches pkexec as its standard input and is started as
// /proc/self/fd/0, a path that names the elevated process's own descriptor, never ours.
//
// Results follow ShellExecute: an instance value above 32 when something was started, otherwise
// a value of at most 32 (SE_ERR_FNF, SE_ERR_ACCESSDENIED, SE_ERR_NOASSOC, ...), with the Win32
// error beside it as ShellExecuteEx would leave it. Blocking; call from a worker thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/show_command.h"

namespace platform {

class SealedProgram;

// Show commands (platform/show_command.h): a program decides its own windows here; the value
// is carried for callers.

struct ShellExecuteRequest {
  std::wstring verb = L"open";  // "open" or "runas"; empty means "open"
  std::wstring file;            // a program, a document or a web address
  std::vector<std::wstring> parameters;
  std::wstring directory;  // the program's working folder; empty: ours
  int show = SW_SHOWNORMAL;
  // Hand the started program to the caller to wait for (SEE_MASK_NOCLOSEPROCESS). Otherwise it
  // runs on its own and outlives us.
  bool keep_process = false;
  // "open" of a web address that carries a secret (a token): the address is written into a
  // private page that sends the browser on to it (platform/redirect_page.h), and xdg-open is
  // given that page, so the address is in no program's argument vector or environment. The
  // browser ends on the same address; the page is removed a minute later.
  bool secret_address = false;
  // "runas" only: start these sealed, verified bytes instead of file (which then only names
  // the program for messages). Their digest is checked again right before the start; a
  // mismatch starts nothing (ERROR_INVALID_DATA, 13). Make it with SealedProgram::Seal right after
  // verifying the download, and keep it alive until the call returns.
  std::shared_ptr<const SealedProgram> sealed_program;
};

struct ShellExecuteResult {
  std::intptr_t instance = 0;  // > 32: started
  long error = 0;              // 0 when started, else a Win32 error code
  // With keep_process, the program that was started (for a web page or document: none).
  std::unique_ptr<ChildProcess> process;
  // What went wrong, in words, for the caller's log; empty on success.
  std::string detail;

  bool started() const { return instance > 32; }
};

ShellExecuteResult ShellExecute(const ShellExecuteRequest& request);

// The sandbox variables handed through an elevation, in the order they are passed.
const std::vector<std::string>& ElevationPassThroughVariables();

}  // namespace platform
