// The result codes of unpacking a setup package, their names as the statistics report them, and
// the process-wide last result.
//
// The last result starts at 0 and is overwritten by the unpacker when it fails (a success leaves
// it alone). Any thread may read or set it.
#pragma once

#include <cstdint>
#include <string>

namespace core {

enum UnpackResult : std::int32_t {
  kUnpackNoError = 0,
  kUnpackPointNull = 10000,         // no package path given
  kUnpackSetupFileError = 10001,    // also the value of the failure callbacks (2, 10001)
  kUnpackDirWriteError = 10002,     // the install directory is missing after it was created
  kUnpackMallocError = 10003,       // no memory for the payload
  kUnpackInstallFileError = 10004,  // a file of the installation could not be written
  kUnpackOpenFileError = 10005,
  kUnpackOffsetError = 10006,       // the block offset lies beyond the end of the file
  kUnpackReadFileError = 10007,     // the payload (or the uninstall program) lies beyond the end
  kUnpackUnzipFileError = 10008,    // the 7z extraction failed
};
// Any other value is the error number (errno) of a file that could not be opened.

std::int32_t GetUnpackResult();
void SetUnpackResult(std::int32_t code);

// The name of the last result; see UnpackResultName.
std::string GetUnpackResultName();

// "NoError", "PointNull", ... for the codes above, the code in decimal for any other value.
std::string UnpackResultName(std::int32_t code);

}  // namespace core
