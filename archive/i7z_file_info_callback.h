// The notification target of an archive request: the archiver's progress and its errors.
//
// Implemented by C7ZOperator; C7ZCommand calls it on the thread that runs the request, while the
// 7z program works.
#pragma once

#include <cstdint>

namespace archive {

// Codes given to OnError.
inline constexpr std::int32_t kErrorPasswordNeeded = 260;  // the archive asked for a password none was given for
inline constexpr std::int32_t kErrorData = 261;            // damaged data, or a wrong password
inline constexpr std::int32_t kErrorArchive = 262;         // the archiver finished with archive errors
inline constexpr std::int32_t kErrorFile = 263;            // the operator's own failure (files, refused archive)

class I7zFileInfoCallback {
 public:
  virtual ~I7zFileInfoCallback() = default;

  // The archiver's percentage changed to a new, non-zero value.
  virtual void OnProgress(std::uint32_t percent, std::uint32_t high) = 0;

  virtual void OnError(std::int32_t code) = 0;
};

}  // namespace archive
