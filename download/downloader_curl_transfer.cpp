// DownloaderCurl: one range's transfer. Each range is fetched by a thread of its own with one
// libcurl easy handle and an HTTP Range request; its blocks are written at their offsets under
// the download lock, and a range stops itself exactly at its end.
#include <curl/curl.h>

#include <cstdio>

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
  ApplyProxyFor(handle, proxy_, item->url);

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
      item->state = result == CURLE_OK ? E_Status_Succeed : E_Status_Fail;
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
  const std::size_t written = length != 0 ? WriteData(data, length, item->position) : 0;
  item->position += static_cast<std::int64_t>(length);
  const std::uint32_t now = platform::GetTickCount();
  const std::uint32_t elapsed = now - item->last_data_tick;
  if (elapsed != 0) {
    item->speed = static_cast<std::uint32_t>(length) * 1000u / elapsed;
    item->last_data_tick = now;
  }
  if (length != 0 && !silent_urls_.empty()) silent_urls_.erase(item->url);
  PublishWrite(item);
  return item->position <= item->end + 1 ? written : 0;
}

}  // namespace download
