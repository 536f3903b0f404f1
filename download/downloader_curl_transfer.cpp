// DownloaderCurl: one range's transfer. Each range is fetched by a thread of its own with one
// libcurl easy handle and an HTTP Range request; its blocks are written at their offsets under
// the download lock, and a range stops itself exactly at its end.
#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "download/curl_requests.h"
#include "download/downloader_curl.h"
#include "download/proxy_settings.h"
#include "download/url_parts.h"
#include "platform/clock.h"
#include "util/auto_mutex.h"

namespace download {
namespace {

constexpr char kUserAgent[] = "Downloader/1.0";

}  // namespace

// What the libcurl callbacks of one transfer need; shared by the transfer thread and its
// handle for as long as the transfer runs.
struct DownloaderCurl::TransferContext {
  DownloaderCurl* owner = nullptr;
  DownloadItem* item = nullptr;
  CURL* handle = nullptr;
  char range[64] = {};
  bool answer_checked = false;  // guarded by the download lock, like the range
  long rejected_code = 0;       // the HTTP status of an answer that cannot go into the file
};

HRESULT DownloaderCurl::BeginDownloadItem(DownloadItem* item) {
  util::AutoMutex guard(lock_);
  if (item == nullptr) return core::E_INVALIDARG;
  const auto file_size = static_cast<std::int64_t>(file_size_);
  if (item->start >= file_size) {
    core::LogPrintf("Download_BeginDownloadItem: Invalid start(%lld) >= filesize(%lld), id(%d)\n",
                    static_cast<long long>(item->start), static_cast<long long>(file_size), item->id);
    return core::E_INVALIDARG;
  }
  if (item->end >= file_size) {
    core::LogPrintf("Download_BeginDownloadItem: Invalid end(%lld) >= filesize(%lld), id(%d)\n",
                    static_cast<long long>(item->end), static_cast<long long>(file_size), item->id);
    return core::E_INVALIDARG;
  }
  if (item->start > item->end) {
    core::LogPrintf("Download_BeginDownloadItem: Invalid range start(%lld) > end(%lld), id(%d)\n",
                    static_cast<long long>(item->start), static_cast<long long>(item->end), item->id);
    return core::E_INVALIDARG;
  }

  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    core::LogPrintf("Download_BeginDownloadItem: no transfer handle, id(%d)\n", item->id);
    return core::E_FAIL;
  }
  auto context = std::make_shared<TransferContext>();
  context->owner = this;
  context->item = item;
  context->handle = handle;
  // The range always starts at the range's start: every range is created with position = start.
  std::snprintf(context->range, sizeof(context->range), "%lld-%lld", static_cast<long long>(item->start),
                static_cast<long long>(item->end));
  item->handle = handle;
  item->result = 0;

  curl_easy_setopt(handle, CURLOPT_URL, item->url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloaderCurl::OnTransferData);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, context.get());
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloaderCurl::OnTransferProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, context.get());
  ApplyTransferLimits(handle, settings_.low_speed_time_s, settings_.transfer_timeout_s, kUserAgent);
  ApplyTls(handle);
  curl_easy_setopt(handle, CURLOPT_RANGE, context->range);
  ApplyProxyRoute(handle, proxy_, ExplicitProxyApplies(proxy_) ? std::string() : DesktopProxyOf(item->url));

  auto self = shared_from_this();
  const std::uint32_t thread = threads_.Start([self, context] { self->TransferThread(context); });
  if (thread == 0) {
    core::LogPrintf("Download_BeginDownloadItem: no thread for id(%d)\n", item->id);
    curl_easy_cleanup(handle);
    item->handle = nullptr;
    Publish();
    return core::E_FAIL;
  }
  item->thread = thread;
  Publish();
  core::LogPrintf("Download_BeginDownloadItem : id(%d) thread(0x%x) start(%lld) end(%lld).\n", item->id, thread,
                  static_cast<long long>(item->start), static_cast<long long>(item->end));
  return core::S_OK;
}

void DownloaderCurl::TransferThread(std::shared_ptr<TransferContext> context) {
  DownloadItem* item = context->item;
  if (item == nullptr) {
    core::LogPrintf("Download_Internal Error : pItem == NULL.\n");
    return;
  }
  CURL* handle;
  {
    util::AutoMutex guard(lock_);
    handle = static_cast<CURL*>(item->handle);
  }
  if (handle == nullptr) {
    core::LogPrintf("Download_Internal Error : pItem curl == NULL.\n");
    return;
  }

  const CURLcode performed = curl_easy_perform(handle);
  long http_code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &http_code);
  {
    util::AutoMutex guard(lock_);
    std::int32_t result = performed;
    if (context->rejected_code != 0) {
      // Nothing of this answer was written; the dispatcher retries the range elsewhere.
      core::LogPrintf("Thread_Download_Internal: answer %ld is not the range asked for, id(%d).\n",
                      context->rejected_code, item->id);
      result = context->rejected_code >= 400 ? CURLE_HTTP_RETURNED_ERROR : CURLE_RANGE_ERROR;
    } else if (result == CURLE_OK && item->state == E_Status_Runing && item->position <= item->end) {
      // The server ended its answer before the range's end (an error without a body, or a
      // shorter answer than asked for): the rest still has to come from somewhere.
      result = http_code >= 400 ? CURLE_HTTP_RETURNED_ERROR : CURLE_PARTIAL_FILE;
    }
    item->result = result;
    item->end_tick = platform::GetTickCount();
    if (item->state == E_Status_Runing) {
      // A range stops itself at its end with libcurl's write error (a range shortened by a
      // split, or a server sending more than asked): having reached its end, it succeeded.
      const bool reached_end = result == CURLE_WRITE_ERROR && item->position == item->end + 1;
      item->state = result == CURLE_OK || reached_end ? E_Status_Succeed : E_Status_Fail;
      if (result == CURLE_OK && http_code != 200) {
        core::LogPrintf("Thread_Download_Internal: curl request MAYBE errors, id(%d) http code(%d) .\n", item->id,
                        static_cast<int>(http_code));
      } else if (result == CURLE_WRITE_ERROR) {
        core::LogPrintf("Thread_Download_Internal: curl write partial range, id(%d) http result(%d)\n", item->id,
                        result);
      } else if (result != CURLE_OK) {
        core::LogPrintf("Thread_Download_Internal: curl request error, id(%d) http result(%d) http error(%s).\n",
                        item->id, result, CurlErrorText(result));
      }
    }
    const std::int32_t partner = endgame_.TransferEnded(items_, item->id);
    if (partner >= 0) {
      core::LogPrintf("Download_Endgame: Item (%d) ended (state %d); item (%d) has state (%d).\n", item->id,
                      static_cast<int>(item->state), partner, static_cast<int>(items_.at(partner).state));
    }
  }
  curl_easy_cleanup(handle);
  {
    util::AutoMutex guard(lock_);
    item->handle = nullptr;
    // An attempt that failed before its first byte: its mirror is not asked again until it
    // writes again (a range of it still running, or the CDN reserve rule).
    if (item->state == E_Status_Fail && item->position == item->start) silent_urls_.insert(item->url);
    Publish();
  }

  CheckFinish(item);

  std::int32_t id, result, state;
  std::int64_t start, end;
  std::string host;
  {
    util::AutoMutex guard(lock_);
    id = item->id;
    result = item->result;
    state = item->state;
    start = item->start;
    end = item->end;
    host = UrlHost(item->url);
  }
  if (result != CURLE_OK && state != E_Status_StopByDispatch) {
    core::LogPrintf(result == CURLE_WRITE_ERROR
                        ? "Download_Internal Finish (%d): Partial range download complete. result(%d) start(%lld) "
                          "end(%lld) url(%s) .\n"
                        : "Download_Internal Finish (%d) ERROR: result(%d) start(%lld) end(%lld) url(%s) .\n",
                    id, result, static_cast<long long>(start), static_cast<long long>(end), host.c_str());
  } else {
    core::LogPrintf("Download_Internal Finish (%d) OK.\n", id);
  }
}

std::size_t DownloaderCurl::OnTransferData(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<TransferContext*>(context);
  return transfer->owner->WriteItemData(*transfer, data, size * count);
}

int DownloaderCurl::OnTransferProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // Read without the lock: a stale state only delays the abort to the next call.
  const auto* transfer = static_cast<const TransferContext*>(context);
  const std::int32_t state = transfer->item->state;
  const bool stopped = state == E_Status_StopByDispatch || state == E_Status_Fail;
  return stopped || transfer->owner->cancelled_ ? 1 : 0;
}

std::size_t DownloaderCurl::WriteItemData(TransferContext& context, const char* data, std::size_t size) {
  util::AutoMutex guard(lock_);
  DownloadItem* item = context.item;
  if (item == nullptr || item->state == E_Status_StopByDispatch) return 0;
  if (!context.answer_checked) {
    context.answer_checked = true;
    long code = 0;
    curl_easy_getinfo(context.handle, CURLINFO_RESPONSE_CODE, &code);
    // A server that ignores the Range header answers 200 with the whole file: those bytes
    // belong at offset 0, not at this range's start. An error page is no file data either.
    if (code != 206 && !(code == 200 && item->start == 0)) {
      context.rejected_code = code != 0 ? code : -1;
      return 0;
    }
  }
  std::size_t length = size;
  if (item->position + static_cast<std::int64_t>(length) > item->end + 1) {
    // The range never writes past its end; the rest of the block is dropped.
    const std::int64_t left = item->end - item->position + 1;
    length = left > 0 ? static_cast<std::size_t>(left) : 0;
  }
  // An endgame copy drops what its original has written already, and takes over once it
  // reaches bytes the original has not written: every byte is written and counted once.
  const Endgame::WritePlan plan = endgame_.BeforeWrite(items_, item->id, length);
  if (plan.took_over >= 0) {
    core::LogPrintf("Download_Endgame: Item (%d) takes over from item (%d) at pos (%lld).\n", item->id,
                    plan.took_over, static_cast<long long>(item->position + static_cast<std::int64_t>(plan.skip)));
  }
  const std::size_t to_write = length - static_cast<std::size_t>(plan.skip);
  const std::int64_t offset = item->position + static_cast<std::int64_t>(plan.skip);
  write_errno_ = 0;
  const std::size_t written = to_write != 0 ? WriteData(data + plan.skip, to_write, offset) : 0;
  if (written != 0) repairs_.Wrote(offset, written, item->url);
  // The range moves on by what the file took: bytes it refused are still to be written.
  item->position = offset + static_cast<std::int64_t>(written);
  const std::uint32_t now = platform::GetTickCount();
  const std::uint32_t elapsed = now - item->last_data_tick;
  if (elapsed != 0) {
    item->speed = static_cast<std::uint32_t>(length) * 1000u / elapsed;
    item->last_data_tick = now;
  }
  if (length != 0 && !silent_urls_.empty()) silent_urls_.erase(item->url);
  if (written < to_write) {
    // Not a refusal because the download has ended: the disk (or a size limit) refused it.
    if (running_ && !gave_up_ && write_errno_ != 0) EndOnWriteError(*item, write_errno_);
    PublishWrite(item);
    return 0;
  }
  const std::int32_t stopped = endgame_.AfterWrite(items_, item->id);
  if (stopped >= 0) {
    core::LogPrintf("Download_Endgame: Item (%d) reached its end first; item (%d) stopped.\n", item->id, stopped);
  }
  PublishWrite(item);
  return length == size ? size : 0;
}

void DownloaderCurl::EndOnWriteError(const DownloadItem& item, int error) {
  util::AutoMutex guard(lock_);
  // Retrying would only meet the same full disk again and again: the download ends now, with
  // an error that says what happened to the file.
  std::int32_t code = kOpenFileOtherError;
  if (error == ENOSPC || error == EFBIG || error == EDQUOT) code = kOpenFileDiskFull;
  if (error == EACCES || error == EPERM) code = kOpenFileAccessDenied;
  core::LogPrintf("Download_WriteData : Failed to write file %s at (%lld), error: %d (%s)\n", info_.path,
                  static_cast<long long>(item.position), error, std::strerror(error));
  SetErrorOnce(code);
  last_curl_error_ = CURLE_WRITE_ERROR;
  Conclude(kStatusFailed, kCallbackFailed);
}

}  // namespace download
