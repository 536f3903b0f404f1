// A small web page that sends the browser on to an address, so an address that carries a secret
// (the thank-you page's web token) reaches the browser without ever being an argument or an
// environment variable of a program we start: those can be read by every local user from
// /proc/<pid>/cmdline while the browser starts. What is started is given the page's path.
//
// The page is a file of mode 0600 in the user's runtime folder ($XDG_RUNTIME_DIR when it is a
// folder of the user's that nobody else may enter), else in a private folder (0700) made for
// it in the temporary folder ($TMPDIR, else /tmp; for another user always /tmp). As root for
// another user, the file and the folder belong to that user, so the user's browser can read
// them. It is removed after a while by a helper left
// running, so the browser has the time to read it even when we end first.
//
// Used by ShellExecute "open" for a request marked secret_address (platform/shell.h). Any
// thread.
#pragma once

#include <optional>
#include <string>

#include "platform/child_process.h"

namespace platform {

struct RedirectPage {
  std::string path;
  // The private folder made for the page (removed with it); empty when the runtime folder holds it.
  std::string private_folder;
};

// Writes the page for address. for_user: the user who opens it when that is not us (we are
// root); runtime_folder: that user's runtime folder (ours: nullopt reads XDG_RUNTIME_DIR).
// nullopt, with *why (optional), when no page could be written.
std::optional<RedirectPage> WriteRedirectPage(const std::string& address, const std::optional<UserIdentity>& for_user,
                                              const std::optional<std::string>& runtime_folder,
                                              std::string* why = nullptr);

// Starts a helper (as for_user when given) that removes the page, and its private folder, after
// seconds. False when the helper could not be started (the page is then removed at once).
bool RemoveRedirectPageLater(const RedirectPage& page, const std::optional<UserIdentity>& for_user, int seconds);

// The page's text: a refresh to address and a link to it, with address escaped for HTML.
std::string RedirectPageText(const std::string& address);

}  // namespace platform
