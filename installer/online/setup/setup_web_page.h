// Opening a web page in the user's browser through the shell's "open": the thank-you page at
// the finish, and the setup window's links on a helper thread of their own so the window keeps
// answering while the browser starts.
#pragma once

#include <string>

#include "platform/shell.h"

namespace setup {

// Opens address and answers as ShellExecute does. Blocks while the browser is being started.
// secret: the address carries the user's web token, which must not show on any program's
// command line (ShellExecuteRequest::secret_address); the browser still ends on address.
platform::ShellExecuteResult OpenWebPage(const std::wstring& address, bool secret = false);

// Starts opening address and returns at once; a failure is written to the install log.
void OpenWebPageInBackground(const std::string& address);

}  // namespace setup
