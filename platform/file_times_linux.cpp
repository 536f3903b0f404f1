/*
 * Reads a file's modification, access and creation times with statx, following symbolic links, and
 * keeps whole seconds only.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_times.h"
#include "platform/filesystem.h"

namespace platform {

std::optional<FileTimes> GetFileTimes(const std::wstring& path) {
  const std::string native = NativePath(path);
  struct statx sx;
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_MTIME | STATX_ATIME | STATX_CTIME | STATX_BTIME, &sx) != 0) {
    return std::nullopt;
  }
  FileTimes times;
  times.modified = sx.stx_mtime.tv_sec;
  times.accessed = sx.stx_atime.tv_sec;
  // The birth time is used only when statx reports it in stx_mask; otherwise the change time takes
  // its place.
  times.created = (sx.stx_mask & STATX_BTIME) != 0 ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  return times;
}

}  // namespace platform
