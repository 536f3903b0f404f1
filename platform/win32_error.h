// Win32 error codes and ShellExecute instance values: the result language the system's
// registry, shell and process code speaks, kept on this platform so callers can test results
// exactly as they would on Windows, and so that log lines that carry GetLastError show the
// codes the log's readers know (Win32ErrorFromErrno).
#pragma once

#include <cerrno>
#include <cstdint>

namespace platform {

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_INVALID_FUNCTION = 1;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_PATH_NOT_FOUND = 3;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr long ERROR_BAD_FORMAT = 11;
inline constexpr long ERROR_WRITE_PROTECT = 19;
inline constexpr long ERROR_GEN_FAILURE = 31;
inline constexpr long ERROR_SHARING_VIOLATION = 32;
inline constexpr long ERROR_LOCK_VIOLATION = 33;
inline constexpr long ERROR_NOT_SUPPORTED = 50;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_BROKEN_PIPE = 109;
inline constexpr long ERROR_DISK_FULL = 112;
inline constexpr long ERROR_DIR_NOT_EMPTY = 145;
inline constexpr long ERROR_BAD_PATHNAME = 161;
inline constexpr long ERROR_ALREADY_EXISTS = 183;
inline constexpr long ERROR_BAD_EXE_FORMAT = 193;
inline constexpr long ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_DIRECTORY = 267;
inline constexpr long ERROR_ELEVATION_REQUIRED = 740;
inline constexpr long ERROR_BADDB = 1009;
inline constexpr long ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr long ERROR_KEY_DELETED = 1018;
inline constexpr long ERROR_NO_ASSOCIATION = 1155;
inline constexpr long ERROR_CANCELLED = 1223;
inline constexpr long ERROR_TIMEOUT = 1460;

// The code GetLastError gives on Windows for the failure that errno err describes here, for
// log lines that the system writes with GetLastError. A process that is not ours to stop
// (EPERM) is ERROR_ACCESS_DENIED, as TerminateProcess reports it; a process that is gone
// (ESRCH) is ERROR_INVALID_PARAMETER, as OpenProcess reports it. 0 stays ERROR_SUCCESS; a
// failure without a Windows counterpart is ERROR_GEN_FAILURE.
constexpr long Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case EPERM:
    case EACCES:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case ESRCH:
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC:
      return ERROR_BAD_EXE_FORMAT;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EISDIR:
      return ERROR_DIRECTORY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSYS:
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ShellExecute returns an instance value: above 32 when the program or document was started,
// otherwise one of these (or a plain error code such as ERROR_FILE_NOT_FOUND).
inline constexpr std::intptr_t kShellExecuteStarted = 42;
inline constexpr std::intptr_t SE_ERR_FNF = 2;
inline constexpr std::intptr_t SE_ERR_PNF = 3;
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr std::intptr_t SE_ERR_OOM = 8;
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;

}  // namespace platform
