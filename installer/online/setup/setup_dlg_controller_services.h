// What the setup window's controller asks of the outside world during a run: the downloader,
// the embedded texts, the message boxes, the free space, the waits and the result report.
// The window uses the real ones; tests replace single entries with
// fakes so the controller's decisions can be driven without a network or a person.
//
// An entry left empty means the real thing: the curl downloader, the program's resources, the
// skinned boxes owned by the setup window, the file system's free space, real sleeps, the
// statistics object's reports. The functions are called on the threads named beside them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "download/idownloader.h"
#include "telemetry/install_stats_records.h"

namespace setup {

struct ControllerServices {
  // A new downloader, or null when none can be made (install thread).
  std::function<download::IDownloader*()> create_downloader;
  // Ends a downloader without waiting for its threads (install thread).
  std::function<void(download::IDownloader*)> delete_downloader;
  // The embedded resource (id, type) as text; false when missing or empty (any thread).
  std::function<bool(int id, const char* type, std::string& out)> load_resource_text;
  // The skinned notice with one button (window thread); answers the box's result id.
  std::function<int(const std::wstring& title, const std::wstring& text, const std::wstring& button)> show_message;
  // The skinned question with two buttons (window thread); 1629 for the first button.
  std::function<int(const std::wstring& title, const std::wstring& text, const std::wstring& button1,
                    const std::wstring& button2)>
      show_question;
  // A plain system message box with an OK button and no owner (install thread).
  std::function<void(const std::wstring& text, const std::wstring& caption)> show_plain_box;
  // Free MiB on the file system of an existing folder (window thread).
  std::function<std::uint64_t(const std::wstring& folder)> free_space_mb;
  // Waits of the controller's threads (polling, pauses between attempts).
  std::function<void(std::chrono::milliseconds)> sleep;
  // Sends the run's result report once; true when the statistics service confirmed it
  // (finish-report thread). Null: the statistics object's own report.
  std::function<bool(const telemetry::FinishInfo&)> report_result;
  // The cookie-token query for the install folder (cookie-check thread). Null: the statistics
  // object's own query.
  std::function<void(const std::string& folder)> token_from_cookies;
};

}  // namespace setup
