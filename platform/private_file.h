// Files that hold a secret of the user (a token, the install log, the zip of the logs):
// readable and writable by their owner only, never opened through a link, never inherited by a
// program we start.
//
// The content goes to a temporary file beside the target, created with mode 0600, and is
// renamed over the target only once it is complete, so a reader never sees half a file and a
// failed write leaves the previous file as it was. Any thread may call; callers serialise
// writers of the same path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// Replaces path with data (mode 0600, also when the file existed with wider permissions).
// False when the file could not be written; the old file is then unchanged.
bool WritePrivateFile(const std::wstring& path, std::string_view data);

// Opens a file for appending (text mode, "a"), creating it with mode 0600. A link at the path
// is never followed (null, errno ELOOP), and the file is closed on exec, so no program we
// start inherits it. Null with errno set on failure; the caller closes the file.
std::FILE* OpenPrivateFileForAppend(const std::string& native_path);

// Creates or truncates a file for writing ("wb"), with mode 0600 (also when it existed with
// wider permissions); a link at the path is never followed. Null with errno set on failure.
std::FILE* CreatePrivateFile(const std::string& native_path);

// Opens a file of ours for reading ("rb") when it is safe to read and hand on: it is no link,
// no FIFO or device (opening never blocks), a regular file owned by the effective user, and at
// most max_size bytes long. *size receives its length at opening. Null, with *why saying what
// is wrong, otherwise.
std::FILE* OpenOwnFileForReading(const std::string& native_path, std::uint64_t max_size, std::uint64_t* size,
                                 std::string* why);

// Creates a new folder named path_prefix followed by six random characters, with mode 0700
// (mkdtemp), and returns its path; empty when it cannot be made. Nobody else can guess the name
// in advance, take it first or put anything into the folder.
std::wstring MakePrivateFolder(const std::wstring& path_prefix);

}  // namespace platform
