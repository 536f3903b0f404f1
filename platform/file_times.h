// The times the file system keeps for a file, as archive writers record them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Seconds since 1970-01-01 UTC.
struct FileTimes {
  std::int64_t modified = 0;
  std::int64_t accessed = 0;
  std::int64_t created = 0;  // the birth time where the file system keeps one, else the change time
};

std::optional<FileTimes> GetFileTimes(const std::wstring& path);

}  // namespace platform
