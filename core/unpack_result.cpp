/*
 * Keeps the last unpack result in one process-wide atomic and maps result codes to the names that
 * the statistics report.
 */
#include "core/unpack_result.h"

#include <atomic>

namespace core {
namespace {

// Being atomic lets any thread read or set the result without a lock; it starts at kUnpackNoError.
std::atomic<std::int32_t> g_last_result{kUnpackNoError};

}  // namespace

std::int32_t GetUnpackResult() { return g_last_result.load(); }

void SetUnpackResult(std::int32_t code) { g_last_result.store(code); }

std::string GetUnpackResultName() { return UnpackResultName(GetUnpackResult()); }

std::string UnpackResultName(std::int32_t code) {
  switch (code) {
    case kUnpackNoError: return "NoError";
    case kUnpackPointNull: return "PointNull";
    case kUnpackSetupFileError: return "SetupFileError";
    case kUnpackDirWriteError: return "DirWriteError";
    case kUnpackMallocError: return "MallocBrror";  // the statistics have always received this spelling
    case kUnpackInstallFileError: return "InstallFileError";
    case kUnpackOpenFileError: return "OpenFileError";
    case kUnpackOffsetError: return "OffsetError";
    case kUnpackReadFileError: return "ReadFileError";
    case kUnpackUnzipFileError: return "UnzipFileError";
    // Values outside the enum, errno values among them, print in decimal, so 13 gives "13".
    default: return std::to_string(code);
  }
}

}  // namespace core
