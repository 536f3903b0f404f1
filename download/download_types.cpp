/*
 * Maps the engine's numeric error codes and range states to the names the log and the views show.
 */
#include "download/download_types.h"

#include <iterator>

namespace download {

std::string DownloadErrorName(std::int32_t code) {
  // The position in this table is the code, so the order must follow the DownloadError values 0 to
  // 21.
  static const char* const kNames[] = {
      "NoError",
      "NoNeedDownload",
      "NeedUpdateDownload",
      "ConfigDownloadError",
      "ConfigLoadError",
      "ConfigLoadVersionError",
      "ConfigLoadFileSizeError",
      "ConfigLoadUrlSizeError",
      "ConfigLoadUrlError",
      "ConfigLoadHashSizeError",
      "ConfigLoadHashError",
      "DownloadCheckUrlError",
      "DownloadMallocError",
      "DownloadUrlCountError",
      "DownloadExeError",
      "DispatchSuccessError",
      "DispatchFailError",
      "DispatchTimeoutError",
      "RepairSuccessError",
      "RepairFailError",
      "RepairTimeoutError",
      "CheckHashError",
  };
  // A code outside the table comes out as its decimal number: 21 gives "CheckHashError", 22 gives
  // "22" and -1 gives "-1".
  if (code >= 0 && code < static_cast<std::int32_t>(std::size(kNames))) return kNames[code];
  return std::to_string(code);
}

const char* RangeStateName(std::int32_t state) {
  switch (state) {
    case E_Status_Runing:
      return "E_Status_Runing";
    case E_Status_StopByDispatch:
      return "E_Status_StopByDispatch";
    case E_Status_Fail:
      return "E_Status_Fail";
    case E_Status_Succeed:
      return "E_Status_Succeed";
    case E_Status_StopByFail:
      return "E_Status_StopByFail";
    // An unknown state gives an empty name rather than a number.
    default:
      return "";
  }
}

}  // namespace download
