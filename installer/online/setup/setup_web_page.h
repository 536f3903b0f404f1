// Opening a web page of the setup window's links in the user's browser (the shell's "open"),
// on a helper thread of its own so the window keeps answering while the browser starts.
//
// Kept apart from the window's files: the shell's header and the GUI layer's header both
// define the show commands (SW_SHOW, ...), so no file can include both.
#pragma once

#include <string>

namespace setup {

// Starts opening address and returns at once; a failure is written to the install log.
void OpenWebPageInBackground(const std::string& address);

}  // namespace setup
