// Win32 error codes and ShellExecute instance values: the result language the system's
// registry, shell and process code speaks, kept on this platform so callers can test results
// exactly as they would on Windows.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_PATH_NOT_FOUND = 3;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr long ERROR_BAD_FORMAT = 11;
inline constexpr long ERROR_GEN_FAILURE = 31;
inline constexpr long ERROR_LOCK_VIOLATION = 33;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_DISK_FULL = 112;
inline constexpr long ERROR_BAD_PATHNAME = 161;
inline constexpr long ERROR_BAD_EXE_FORMAT = 193;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_ELEVATION_REQUIRED = 740;
inline constexpr long ERROR_BADDB = 1009;
inline constexpr long ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr long ERROR_KEY_DELETED = 1018;
inline constexpr long ERROR_NO_ASSOCIATION = 1155;
inline constexpr long ERROR_CANCELLED = 1223;

// ShellExecute returns an instance value: above 32 when the program or document was started,
// otherwise one of these (or a plain error code such as ERROR_FILE_NOT_FOUND).
inline constexpr std::intptr_t kShellExecuteStarted = 42;
inline constexpr std::intptr_t SE_ERR_FNF = 2;
inline constexpr std::intptr_t SE_ERR_PNF = 3;
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr std::intptr_t SE_ERR_OOM = 8;
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;

}  // namespace platform
