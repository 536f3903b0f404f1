/*
 * Opens an address with the shell's "open" verb, either blocking the caller or on a detached
 * thread that logs a failure.
 */
#include "installer/online/setup/setup_web_page.h"

#include <thread>

#include "core/log.h"

namespace setup {

platform::ShellExecuteResult OpenWebPage(const std::wstring& address, bool secret) {
  platform::ShellExecuteRequest request;
  request.verb = L"open";
  request.file = address;
  request.secret_address = secret;
  request.show = platform::SW_SHOW;
  return platform::ShellExecute(request);
}

void OpenWebPageInBackground(const std::string& address) {
  // The lambda holds its own copy of address, since the caller's string may be gone once this
  // returns.
  std::thread([address] {
    const platform::ShellExecuteResult result = OpenWebPage(core::WidenAnsi(address));
    if (!result.started()) core::LogPrintf("Open web page failed: %s\n", result.detail.c_str());
  }).detach();
}

}  // namespace setup
