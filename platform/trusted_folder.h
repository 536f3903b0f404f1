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

// Whether a folder may be handed to a program that runs as root on another user's request
// (through pkexec): the folder and every folder above it up to "/" belong to root, none is a
// link, and none may be written by anyone else. A folder above it that others may write is
// accepted only with the sticky bit (as /tmp and /var/tmp): nobody but root can then rename or
// remove root's entries in it. A folder that does not exist yet is judged by the folders above
// it (root makes it), and the nearest of them that exists must not be writable by others, sticky
// or not: in /tmp anyone could make the missing folder first. A relative path is taken from
// our working folder.
bool IsRootOnlyFolder(const std::string& folder, std::string* why = nullptr);

}  // namespace platform
