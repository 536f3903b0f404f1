// Whether a folder may hold what a privileged run reads and writes (registry hives, the
// machine places of a sandbox): only a folder no other user can change is trusted, since
// whoever may write into it can plant a link there that redirects our writes.
//
// Trusted: the path itself is a folder, not a link; it belongs to the effective user or to
// root; and neither its group nor others may write into it. Any thread.
#pragma once

#include <string>

namespace platform {

// True when trusted; otherwise false, with *why (optional) saying what is wrong.
bool IsTrustedFolder(const std::string& folder, std::string* why = nullptr);

}  // namespace platform
