#include "installer/online/setup/setup_web_page.h"

#include <thread>

#include "core/log.h"
#include "platform/shell.h"

namespace setup {

void OpenWebPageInBackground(const std::string& address) {
  std::thread([address] {
    platform::ShellExecuteRequest request;
    request.verb = L"open";
    request.file = core::WidenAnsi(address);
    request.show = platform::SW_SHOW;
    const platform::ShellExecuteResult result = platform::ShellExecute(request);
    if (!result.started()) core::LogPrintf("Open web page failed: %s\n", result.detail.c_str());
  }).detach();
}

}  // namespace setup
