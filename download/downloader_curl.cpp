// DownloaderCurl: start, descriptor, output file, stop and the plain queries.
#include "download/downloader_curl.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "download/curl_requests.h"
#include "download/descriptor_reader.h"
#include "download/file_digests.h"
#include "download/partial_download.h"
#include "download/proxy_settings.h"
#include "download/resume_rehash.h"
#include "platform/clock.h"
#include "platform/filesystem.h"
#include "util/auto_mutex.h"

namespace download {
namespace {

constexpr char kLockName[] = "Download_File";
constexpr std::size_t kFetchUrlLimit = 519;
constexpr char kUserAgent[] = "ZyfApp/3.0";

std::int32_t OpenErrorCode(int error) {
  switch (error) {
    case ENOENT:
      return kOpenFileNotFound;
    case EACCES:
      return kOpenFileAccessDenied;
    case ENOSPC:
      return kOpenFileDiskFull;
    default:
      return kOpenFileOtherError;
  }
}

bool FileExists(const std::string& path) { return platform::FileExists(core::WidenAnsi(path)); }

std::size_t WriteToStream(char* data, std::size_t size, std::size_t count, void* stream) {
  if (stream == nullptr) return 0;
  return std::fwrite(data, size, count, static_cast<std::FILE*>(stream)) * size;
}

// The owner callback being called on this thread, so that a Stop from inside it does not wait
// for itself.
thread_local const void* t_calling_owner = nullptr;

}  // namespace

std::shared_ptr<DownloaderCurl> DownloaderCurl::Create(const DownloaderSettings& settings) {
  return std::shared_ptr<DownloaderCurl>(new DownloaderCurl(settings));
}

DownloaderCurl::DownloaderCurl(const DownloaderSettings& settings)
    : settings_(settings),
      pinger_(settings.pinger ? settings.pinger : platform::CreateIcmpPinger()),
      lock_(platform::OpenNamedMutex(kLockName)) {
  EnsureCurlReady();
}

DownloaderCurl::~DownloaderCurl() {
  // The last owner may be one of the downloader's own threads: nothing is waited for here,
  // and nobody else can reach the object any more.
  if (file_ != nullptr) std::fclose(file_);
  if (fetch_stream_ != nullptr) std::fclose(fetch_stream_);
}

// ---- start ----

void DownloaderCurl::Reset(bool clear_cancel) {
  // clear_cancel: a new download begins on the owner's thread. Otherwise the descriptor thread
  // resets before reading the descriptor: the start set the running flag, which stays set
  // until the outcome, and a Stop that came first keeps what it decided.
  if (clear_cancel) {
    cancelled_ = false;
    running_ = false;
    std::lock_guard<std::mutex> guard(callback_lock_);
    callbacks_closed_ = false;
  }
  last_curl_error_ = 0;
  util::AutoMutex guard(lock_);
  if (!cancelled_) {
    error_ = NoError;
    status_ = kStatusNotFinished;
    ended_ = false;
  }
  if (clear_cancel) start_pending_ = false;
  bytes_written_ = 0;
  failed_url_.clear();
  repair_url_.clear();
  repairing_ = false;
  last_damaged_count_ = static_cast<std::size_t>(-1);
  rounds_without_progress_ = 0;
  substitutions_.clear();
  silent_urls_.clear();
  stalled_ids_.clear();
  Publish();
}

bool DownloaderCurl::RefuseWhileBusy(const char* operation) {
  // A second download on top of a running one would clear the range table under its
  // transfers; the downloader's own threads continue their download, of course.
  if (threads_.IsCurrentThreadInGroup() || threads_.ActiveCount() == 0) return false;
  core::LogPrintf("%s: the previous download of this downloader is still running.\n", operation);
  return true;
}

HRESULT DownloaderCurl::StartFromText(const char* text, std::size_t length, const std::string& destination) {
  if (RefuseWhileBusy("Download_StartFromText")) return core::E_FAIL;
  Reset(true);
  // The caller's text may go away once we return: the thread parses a copy.
  std::string copy;
  if (text != nullptr) copy.assign(text, std::find(text, text + length, '\0'));
  {
    util::AutoMutex guard(lock_);
    destination_ = destination;
    start_pending_ = true;
  }
  // Set before the thread exists, which may end the download (and clear the flag) at once.
  running_ = true;
  auto self = shared_from_this();
  const std::uint32_t thread =
      threads_.Start([self, copy = std::move(copy)] { self->LoadDescriptorText(copy.c_str(), copy.size()); });
  if (thread == 0) {
    core::LogPrintf("Download_StartFromText: failed to start the descriptor thread.\n");
    FailStart();
    return core::S_OK;
  }
  util::AutoMutex guard(lock_);
  descriptor_thread_ = thread;
  return core::S_OK;
}

HRESULT DownloaderCurl::StartFromUrl(const std::string& url, const std::string& destination) {
  if (RefuseWhileBusy("Download_StartFromUrl")) return core::E_FAIL;
  Reset(true);
  const std::string fetch_url = url.substr(0, kFetchUrlLimit);
  const std::int64_t length = GetDownloadFileLenth(fetch_url);
  const std::string fetch_path = destination + ".cfg";
  std::FILE* stream = OpenOutputStream(fetch_path, true);
  if (stream == nullptr) return core::E_INVALIDARG;

  std::int32_t id;
  {
    util::AutoMutex guard(lock_);
    id = static_cast<std::int32_t>(items_.size());
    DownloadItem item;
    item.id = id;
    item.end = length;
    item.url = fetch_url;
    item.last_data_tick = item.start_tick = platform::GetTickCount();
    items_[id] = item;
    fetch_url_ = fetch_url;
    fetch_path_ = fetch_path;
    destination_ = destination;
    if (fetch_stream_ != nullptr) std::fclose(fetch_stream_);
    fetch_stream_ = stream;
    start_pending_ = true;
    Publish();
  }
  {
    util::AutoMutex guard(lock_);
    if (!cancelled_) running_ = true;
  }
  auto self = shared_from_this();
  const std::uint32_t thread = threads_.Start([self, id] { self->DescriptorFetchThread(id); });
  core::LogPrintf("Download_BeginDownload : Download link id(%d) thread(%d).\n", id, static_cast<int>(thread));
  if (thread == 0) {
    FailStart();
    return core::S_OK;
  }
  util::AutoMutex guard(lock_);
  descriptor_thread_ = thread;
  if (auto it = items_.find(id); it != items_.end()) it->second.thread = thread;
  return core::S_OK;
}

void DownloaderCurl::DescriptorFetchThread(std::int32_t fetch_id) {
  DownloadItem* item = nullptr;
  std::string url;
  {
    util::AutoMutex guard(lock_);
    if (auto it = items_.find(fetch_id); it != items_.end()) item = &it->second;
    url = fetch_url_;
  }
  if (item == nullptr) {
    core::LogPrintf("Download_Thread_Download_Cfg Error : pItem == NULL.\n");
    return;
  }
  ProxySettings proxy;
  {
    util::AutoMutex guard(lock_);
    proxy = proxy_;
  }
  for (std::int32_t attempt = 0; attempt < settings_.descriptor_fetch_attempts && !cancelled_; ++attempt) {
    std::FILE* stream;
    {
      util::AutoMutex guard(lock_);
      if (fetch_stream_ == nullptr) fetch_stream_ = OpenOutputStream(fetch_path_, true);
      stream = fetch_stream_;
    }
    CURLcode result = CURLE_WRITE_ERROR;
    if (CURL* handle = stream != nullptr ? curl_easy_init() : nullptr) {
      curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
      curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteToStream);
      curl_easy_setopt(handle, CURLOPT_WRITEDATA, stream);
      curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
      ApplyTransferLimits(handle, settings_.low_speed_time_s, settings_.transfer_timeout_s, kUserAgent);
      // An HTTP error page is not a descriptor; it counts as a failed attempt.
      curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
      ApplyTls(handle);
      ApplyProxyFor(handle, proxy, url);
      ApplyCancel(handle, &cancelled_);
      result = curl_easy_perform(handle);
      curl_easy_cleanup(handle);
    }
    {
      util::AutoMutex guard(lock_);
      item->result = result;
      item->end_tick = platform::GetTickCount();
      item->state = result == CURLE_OK ? E_Status_Succeed : E_Status_Fail;
      Publish();
    }
    if (result == CURLE_OK) {
      // The descriptor arrived: reading it decides the outcome, success or failure, once.
      const HRESULT hr = OnDescriptorFileDownloaded(item);
      core::LogPrintf(hr == core::S_OK ? "Download_Thread_Download_Cfg : succeed.\n"
                                       : "Download_Thread_Download_Cfg : failed.\n");
      return;
    }
    core::LogPrintf("Download_Thread_Download_Cfg : failed.\n");
    util::AutoMutex guard(lock_);
    if (fetch_stream_ != nullptr) std::fclose(fetch_stream_);
    fetch_stream_ = nullptr;
  }
  core::LogPrintf("Download_Thread_Download_Cfg : error.\n");
  if (!cancelled_) error_ = ConfigDownloadError;
  FailStart();
}

HRESULT DownloaderCurl::OnDescriptorFileDownloaded(DownloadItem* item) {
  Reset(false);
  std::string path;
  std::string destination;
  {
    util::AutoMutex guard(lock_);
    if (fetch_stream_ != nullptr) std::fclose(fetch_stream_);
    fetch_stream_ = nullptr;
    path = fetch_path_;
    destination = destination_;
  }
  HRESULT hr = core::E_FAIL;
  if (item != nullptr && !path.empty() && FileExists(path))
    hr = LoadDescriptorFileImpl(core::WidenAnsi(path), destination);
  if (core::Failed(hr)) FailStart();
  return hr;
}

HRESULT DownloaderCurl::LoadDescriptorFile(const std::wstring& path, const std::string& destination) {
  if (RefuseWhileBusy("Download_LoadDescriptorFile")) return core::E_FAIL;
  Reset(!threads_.IsCurrentThreadInGroup());
  {
    util::AutoMutex guard(lock_);
    destination_ = destination;
  }
  return LoadDescriptorFileImpl(path, destination);
}

HRESULT DownloaderCurl::LoadDescriptorFileImpl(const std::wstring& path, const std::string& destination) {
  std::shared_ptr<xml::IXMLParse> document;
  if (core::Failed(xml::CreateXMLParse(document)) || !document->LoadFromFile(path)) {
    error_ = ConfigLoadError;
    return core::E_INVALIDARG;
  }
  return ReadDescriptor(document, destination);
}

HRESULT DownloaderCurl::LoadDescriptorText(const char* text, std::size_t length) {
  Reset(false);
  std::string destination;
  {
    util::AutoMutex guard(lock_);
    destination = destination_;
  }
  HRESULT hr;
  std::shared_ptr<xml::IXMLParse> document;
  if (core::Failed(xml::CreateXMLParse(document)) || !document->LoadFromText(text, length)) {
    error_ = ConfigLoadError;
    hr = core::E_INVALIDARG;
  } else {
    hr = ReadDescriptor(document, destination);
  }
  if (core::Failed(hr)) FailStart();
  return hr;
}

HRESULT DownloaderCurl::ReadDescriptor(const std::shared_ptr<xml::IXMLParse>& document,
                                       const std::string& destination) {
  if (!document) {
    error_ = ConfigLoadError;
    return core::E_INVALIDARG;
  }
  DownloadInfo info;
  const DownloadError code = ReadDescriptorFields(*document, destination, info);
  if (code != NoError) {
    // After a Stop the status is the one Stop left.
    if ((code == NeedUpdateDownload || code == ConfigLoadVersionError) && !cancelled_) status_ = kStatusNeedUpdate;
    error_ = code;
    return code == ConfigLoadError ? core::E_INVALIDARG : core::E_ABORT;
  }
  // A file of another size cannot be the complete file: its digest is not worth a pass over it
  // (the common case of a download that ended early, which is then resumed).
  struct stat present {};
  if (FileExists(destination) && ::stat(destination.c_str(), &present) == 0 && present.st_size == info.size) {
    const auto digest = WholeFileDigest(destination);
    if (digest && *digest == info.file_hash) {
      // A run that ended between its verification and its last step may have left this.
      RemoveResumeRecord(destination);
      bool concluded;
      {
        util::AutoMutex guard(lock_);
        concluded = !ended_ && !cancelled_;
        if (concluded) {
          ended_ = true;
          status_ = kStatusSucceeded;
          error_ = NoNeedDownload;
          Publish();
        }
        running_ = false;
      }
      if (concluded) SendCallback(kCallbackFinished, 0, 1);
      return core::S_OK;
    }
  }
  return BeginDownload(&info);
}

void DownloaderCurl::FailStart() {
  bool concluded;
  {
    util::AutoMutex guard(lock_);
    concluded = !ended_ && !cancelled_;
    if (concluded) {
      ended_ = true;
      if (status_ != kStatusNeedUpdate) status_ = kStatusFailed;
      Publish();
    }
    running_ = false;
    output_lock_.Release();
  }
  WakeDispatcher();
  if (concluded) SendCallback(kCallbackFailed, 0, 0);
}

bool DownloaderCurl::Conclude(std::int32_t status, std::int32_t callback_code) {
  util::AutoMutex guard(lock_);
  // After a Stop the owner has been told all it will be told: no outcome, no new status.
  if (ended_ || cancelled_) {
    running_ = false;
    return false;
  }
  ended_ = true;
  // The outcome is there before the running flag falls: an owner that polls IsRunning never
  // reads a finished download without its status.
  status_ = status;
  // A verified file needs no record of a download to resume.
  if (status == kStatusSucceeded) RemoveResumeRecord(info_.path);
  Publish();
  running_ = false;
  // The outcome is decided (writes are refused from here on): the output is free for another run.
  output_lock_.Release();
  WakeDispatcher();
  SendCallback(callback_code, static_cast<std::int32_t>(bytes_written_),
               static_cast<std::intptr_t>(static_cast<std::uint32_t>(file_size_)));
  return true;
}

void DownloaderCurl::SetErrorOnce(std::int32_t code) {
  if (cancelled_) return;
  std::int32_t none = NoError;
  error_.compare_exchange_strong(none, code);
}

void DownloaderCurl::WakeDispatcher() {
  { std::lock_guard<std::mutex> guard(wake_lock_); }
  wake_.notify_all();
  pieces_wake_.notify_all();
}

// ---- the output file ----

HRESULT DownloaderCurl::BeginDownload(DownloadInfo* info) {
  if (info == nullptr || RefuseWhileBusy("Download_BeginDownload")) return core::E_FAIL;
  {
    util::AutoMutex guard(lock_);
    if (info != &info_) info_ = *info;
    file_size_ = static_cast<std::uint64_t>(info_.size);
    Publish();
  }
  // One download per output: an output already there is locked before the mirror check, so a
  // second run ends at once and nothing reads it meanwhile; a missing one is created and locked
  // after the check (a check that fails leaves no file behind).
  {
    util::AutoMutex guard(lock_);
    if (!output_lock_.Take(info_.path, false) && errno != ENOENT) return RefuseOutput(info_.path, errno);
  }
  // What an earlier download left in the output is hashed while the mirrors are checked.
  ResumeRehash early_hash;
  early_hash.Start(*info, cancelled_);
  // The check works on the downloader's own copy: the threads per URL it may raise are what
  // the first cut uses.
  const HRESULT checked = CheckDownload(&info_);
  if (core::Failed(checked) || cancelled_) {
    util::AutoMutex guard(lock_);
    output_lock_.Release();
  }
  if (checked == core::E_ABORT || (core::Succeeded(checked) && cancelled_)) {
    core::LogPrintf("Download_BeginDownload: CheckDownload user canceled.\n");
    return core::E_FAIL;
  }
  if (core::Failed(checked)) {
    core::LogPrintf("Error : BeginDownload (CheckDownload(siItem) != S_OK).\n");
    status_ = kStatusFailed;
    error_ = DownloadCheckUrlError;
    return core::E_FAIL;
  }

  std::FILE* opened;
  DownloadInfo resumed;
  {
    util::AutoMutex guard(lock_);
    CloseFile();
    resumed = info_;
    // Before anything in the output is emptied or hashed again. Another run holding it keeps
    // it, untouched; this one ends at once.
    if (!output_lock_.Held() && !output_lock_.Take(resumed.path)) return RefuseOutput(resumed.path, errno);
    opening_output_ = true;
  }
  // Pieces an earlier download of this descriptor left verified on disk are kept (hashed again
  // here, without the lock); anything else in the way is emptied (see partial_download.h).
  OpenedOutput output = OpenOutputForResume(resumed, cancelled_, &early_hash);
  if (cancelled_) {
    if (output.file != nullptr) std::fclose(output.file);
    util::AutoMutex guard(lock_);
    opening_output_ = false;
    output_lock_.Release();
    core::LogPrintf("Download_BeginDownload: CheckDownload user canceled.\n");
    return core::E_FAIL;
  }
  {
    util::AutoMutex guard(lock_);
    opening_output_ = false;
    // The file opened is the one locked, unless the output was replaced in between: then the
    // lock moves to the new file, which nobody has written yet.
    if (output.file != nullptr && !output_lock_.Covers(::fileno(output.file)) &&
        (!output_lock_.Take(resumed.path) || !output_lock_.Covers(::fileno(output.file)))) {
      core::LogPrintf("Download_BeginDownload : %s was replaced by another run; leaving it alone.\n",
                      resumed.path);
      std::fclose(output.file);
      output_lock_.Release();
      error_ = OpenErrorCode(EBUSY);
      return core::E_FAIL;
    }
    file_size_ = 0;
    bytes_written_ = 0;
    file_size_ = static_cast<std::uint64_t>(info_.size);
    file_ = output.file;
    present_pieces_ = std::move(output.present);
    if (file_ == nullptr) {
      output_lock_.Release();
      const int open_error = output.error;
      core::LogPrintf("Download_BeginDownload : Failed to open file %s, error: %d (%s)\n", info_.path, open_error,
                      std::strerror(open_error));
      error_ = OpenErrorCode(open_error);
      return core::E_FAIL;
    }
    opened = file_;
  }
  if (!lock_) {
    core::LogPrintf("Download_BeginDownload : Failed to create mutex, error: %d\n", 0);
    CloseFile();
    error_ = DownloadExeError;
    return core::E_FAIL;
  }
  // The line as the system writes it; this C library's %p adds a "0x" of its own, so the
  // doubled prefix is taken out again (both pointers are known to be non-null here).
  std::string line(std::strlen(info_.path) + 128, '\0');
  const int length = std::snprintf(line.data(), line.size(),
                                   "Download_BeginDownload : OpenFile(0x%p), FileSize(%llu), Mutex(0x%p), File(%s).\n",
                                   static_cast<const void*>(opened), static_cast<unsigned long long>(info_.size),
                                   static_cast<const void*>(lock_.get()), info_.path);
  line.resize(length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), line.size() - 1) : 0);
  for (std::size_t at = line.find("0x0x"); at != std::string::npos; at = line.find("0x0x", at)) line.erase(at, 2);
  core::LogPrintf("%s", line.c_str());
  return InitDownload();
}

HRESULT DownloaderCurl::RefuseOutput(const std::string& path, int error) {
  if (error == EBUSY) {
    core::LogPrintf("Download_BeginDownload : %s is being downloaded by another run; leaving it alone.\n",
                    path.c_str());
  } else {
    core::LogPrintf("Download_BeginDownload : Failed to open file %s, error: %d (%s)\n", path.c_str(), error,
                    std::strerror(error));
  }
  error_ = OpenErrorCode(error);
  return core::E_FAIL;
}

void DownloaderCurl::CloseFile() {
  util::AutoMutex guard(lock_);
  core::LogPrintf("Download_CloseFile.\n");
  if (file_ != nullptr) {
    const int closed = std::fclose(file_);
    file_ = nullptr;
    core::LogPrintf("CloseFile %d.\n", closed);
  }
}

bool DownloaderCurl::IsOutputFileOpen() {
  util::AutoMutex guard(lock_);
  return file_ != nullptr;
}

std::size_t DownloaderCurl::WriteData(const void* data, std::size_t length, std::int64_t offset) {
  util::AutoMutex guard(lock_);
  if (!running_ || gave_up_) {
    core::LogPrintf("WriteData m_bRunning == false\n");
    return 0;
  }
  std::size_t written = 0;
  if (file_ != nullptr && data != nullptr) {
    errno = 0;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) == 0) written = std::fwrite(data, 1, length, file_);
    if (written < length) {
      write_errno_ = errno != 0 ? errno : EIO;
      core::LogPrintf("Error: Write Data!\n");
    }
  } else {
    core::LogPrintf("Error: m_pFile or pData is nullptr.\n");
  }
  // Only bytes the file took count towards a full piece: a short write leaves its piece to
  // the verification of the whole file.
  if (pieces_.Written(offset, written) != 0) {
    {
      std::lock_guard<std::mutex> wake(wake_lock_);
      ++piece_signals_;
    }
    pieces_wake_.notify_all();
  }
  // What the file took counts, not what was offered.
  bytes_written_ = std::min<std::uint64_t>(bytes_written_ + written, file_size_);
  PublishWrite(nullptr);
  SendCallback(kCallbackProgress, static_cast<std::int32_t>(bytes_written_),
               static_cast<std::intptr_t>(static_cast<std::uint32_t>(file_size_)));
  return written;
}

// ---- stop and shutdown ----

HRESULT DownloaderCurl::Stop() {
  cancelled_ = true;
  running_ = false;
  bool owed = false;
  {
    // Waits for a verification under way; it sees the cancel and concludes nothing.
    util::AutoMutex guard(lock_);
    // Stopped before any range transfers: the start ends as failed, told now, since nothing
    // may reach the owner once Stop has returned.
    if (start_pending_ && !ended_) {
      owed = true;
      ended_ = true;
      if (status_ != kStatusNeedUpdate) status_ = kStatusFailed;
    }
    start_pending_ = false;
    // Again under the lock: a start that tested the cancel flag just before it was set may
    // have raised the running flag since (InitDownload holds the lock from its test on).
    running_ = false;
    Publish();
  }
  if (owed) SendCallback(kCallbackFailed, 0, 0);
  CloseCallbacks();
  WakeDispatcher();
  CloseFile();
  {
    // The output is free for another run, unless the descriptor thread is still opening it (it
    // lets go itself once it sees the cancel).
    util::AutoMutex guard(lock_);
    if (!opening_output_) output_lock_.Release();
  }
  return core::S_OK;
}

void DownloaderCurl::CloseCallbacks() {
  std::unique_lock<std::mutex> guard(callback_lock_);
  callbacks_closed_ = true;
  const std::int32_t own = t_calling_owner == this ? 1 : 0;
  callbacks_idle_.wait(guard, [&] { return callbacks_running_ <= own; });
}

void DownloaderCurl::Shutdown() {
  Stop();
  std::vector<std::uint32_t> transfers;
  std::uint32_t dispatcher;
  std::uint32_t descriptor;
  {
    util::AutoMutex guard(lock_);
    CloseFile();
    for (auto& [id, item] : items_) {
      item.state = E_Status_StopByDispatch;
      transfers.push_back(item.thread);
    }
    file_size_ = 0;
    bytes_written_ = 0;
    dispatcher = dispatch_thread_;
    descriptor = descriptor_thread_;
    transfers.push_back(piece_thread_);
    Publish();
  }
  core::LogPrintf("Begin: Wait dispatch thread finish.\n");
  if (dispatcher != 0) threads_.WaitFor(dispatcher, settings_.thread_wait_ms);
  core::LogPrintf("End: Wait dispatch thread finish.\n");
  for (const std::uint32_t thread : transfers) {
    if (thread != 0) threads_.WaitFor(thread, settings_.thread_wait_ms);
  }
  // The descriptor thread notices the cancel between mirrors and its requests abort on it.
  if (descriptor != 0) threads_.WaitFor(descriptor, settings_.thread_wait_ms);
}

// ---- callback and queries ----

HRESULT DownloaderCurl::SetCallback(const DownloaderCallback& callback) {
  std::lock_guard<std::mutex> guard(callback_lock_);
  callback_ = callback;
  return callback ? core::S_OK : core::E_POINTER;
}

void DownloaderCurl::SendCallback(std::int32_t code, std::int32_t a, std::intptr_t b) {
  DownloaderCallback callback;
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    if (callbacks_closed_ || !callback_) return;
    callback = callback_;
    ++callbacks_running_;
  }
  const void* outer = t_calling_owner;
  t_calling_owner = this;
  callback(code, a, b);
  t_calling_owner = outer;
  {
    std::lock_guard<std::mutex> guard(callback_lock_);
    --callbacks_running_;
  }
  callbacks_idle_.notify_all();
}

void DownloaderCurl::Publish() {
  util::AutoMutex guard(lock_);
  std::lock_guard<std::mutex> published(published_lock_);
  published_.progress.target_count = target_count_;
  published_.progress.file_size = file_size_;
  published_.progress.bytes_written = bytes_written_;
  published_.progress.items = items_;
  published_.failed_url = failed_url_;
  published_.repair_url = repair_url_;
  published_.all_url_infos = all_url_infos_;
  published_.used_urls = used_urls_;
  published_.substitutions = substitutions_;
}

void DownloaderCurl::PublishWrite(const DownloadItem* item) {
  std::lock_guard<std::mutex> published(published_lock_);
  published_.progress.bytes_written = bytes_written_;
  if (item == nullptr) return;
  const auto it = published_.progress.items.find(item->id);
  if (it == published_.progress.items.end()) return;
  it->second.position = item->position;
  it->second.speed = item->speed;
  it->second.last_data_tick = item->last_data_tick;
}

DownloaderCurl::Published DownloaderCurl::ReadPublished() {
  std::lock_guard<std::mutex> published(published_lock_);
  return published_;
}

HRESULT DownloaderCurl::GetProgress(DownloadProgress& progress) {
  std::lock_guard<std::mutex> published(published_lock_);
  progress = published_.progress;
  return core::S_OK;
}

void DownloaderCurl::SetProxy(const ProxySettings& proxy) {
  util::AutoMutex guard(lock_);
  proxy_ = proxy;
}

std::string DownloaderCurl::GetFailedUrl() {
  std::lock_guard<std::mutex> published(published_lock_);
  return published_.failed_url;
}

std::string DownloaderCurl::GetRepairUrl() {
  std::lock_guard<std::mutex> published(published_lock_);
  return published_.repair_url;
}

}  // namespace download
