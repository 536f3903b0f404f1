// Files that hold a secret of the user (a token): readable and writable by their owner only.
//
// The content goes to a temporary file beside the target, created with mode 0600, and is
// renamed over the target only once it is complete, so a reader never sees half a file and a
// failed write leaves the previous file as it was. Any thread may call; callers serialise
// writers of the same path.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces path with data (mode 0600, also when the file existed with wider permissions).
// False when the file could not be written; the old file is then unchanged.
bool WritePrivateFile(const std::wstring& path, std::string_view data);

}  // namespace platform
