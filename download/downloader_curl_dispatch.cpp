// DownloaderCurl: the first ranges, the dispatcher that keeps them moving, the end-of-transfer
// check, the verification against the descriptor's digests and the repair of damaged pieces.
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/log.h"
#include "download/downloader_curl.h"
#include "download/file_digests.h"
#include "download/range_table.h"
#include "download/url_parts.h"
#include "platform/clock.h"
#include "platform/filesystem.h"
#include "util/auto_mutex.h"

namespace download {
namespace {

constexpr std::int32_t kMaxThreadsPerUrl = 10;
constexpr double kStallIgnoredAbove = 0.9;

}  // namespace

HRESULT DownloaderCurl::InitDownload() {
  util::AutoMutex guard(lock_);
  const std::size_t url_count = used_urls_.size();
  if (url_count < 1) {
    error_ = DownloadUrlCountError;
    return core::E_INVALIDARG;
  }
  bytes_written_ = 0;
  pieces_.Reset(file_size_);
  repairs_.Reset(file_size_);
  repair_ids_.clear();
  endgame_.Reset();
  gave_up_ = false;
  write_errno_ = 0;
  std::int32_t threads_per_url = info_.threads_per_url;
  if (threads_per_url < 1 || threads_per_url > kMaxThreadsPerUrl) threads_per_url = 2;
  target_count_ = static_cast<std::int32_t>(url_count) * threads_per_url;
  items_.clear();
  stalled_ids_.clear();
  // A Stop may come between the test and the store: it clears the flag again under this lock,
  // so the flag set here never outlives a Stop that has returned.
  const bool go_on = !cancelled_;
  if (go_on && settings_.before_first_ranges) settings_.before_first_ranges();
  if (go_on) running_ = true;
  // From here on the ranges transfer: a Stop ends the download without an outcome.
  start_pending_ = false;

  // The lock is held until every first range has its transfer, so an early end of one range
  // never sees a table without the others.
  const std::uint32_t now = platform::GetTickCount();
  const auto cuts = CutAroundKeptPieces(url_count, threads_per_url);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    DownloadItem item;
    item.id = static_cast<std::int32_t>(i);
    item.start = item.position = cuts[i].start;
    item.end = cuts[i].end;
    item.url = used_urls_[cuts[i].url_index].url;
    item.last_data_tick = item.start_tick = now;
    // A range started on the CDN mirror counts as CDN use just like one moved there later.
    if (IsCdnUrl(item.url)) cdn_used_ = true;
    DownloadItem& stored = items_[item.id] = item;
    BeginDownloadItem(&stored);
  }

  auto self = shared_from_this();
  piece_thread_ = threads_.Start([self] { self->PieceHashThread(); });
  dispatch_thread_ = threads_.Start([self] { self->DispatchThread(); });
  core::LogPrintf("Download_InitDownload : start download dispatch, thread handle(0x%x).\n", dispatch_thread_);
  Publish();
  return core::S_OK;
}

void DownloaderCurl::DispatchThread() {
  core::LogPrintf("Download_Dispatch Begining.\n");
  Dispatch();
  core::LogPrintf("Download_Dispatch Endding.\n");
}

void DownloaderCurl::Dispatch() {
  while (running_) {
    {
      std::unique_lock<std::mutex> wait(wake_lock_);
      wake_.wait_for(wait, std::chrono::milliseconds(settings_.dispatch_period_ms), [this] { return !running_; });
    }
    if (!running_) break;

    bool gave_up = false;
    util::AutoMutex guard(lock_);
    // The endgame first: a range that stopped sending gets its copy rather than being split, and
    // racing ranges are not split.
    if (running_ && !ended_ && !gave_up_) RunEndgame(platform::GetTickCount());
    // Ranges created during this pass wait for the next one.
    const auto count = static_cast<std::int32_t>(items_.size());
    for (std::int32_t id = 0; id < count && running_ && !gave_up; ++id) {
      const auto it = items_.find(id);
      if (it == items_.end()) continue;
      DownloadItem& item = it->second;
      switch (item.state.load()) {
        case E_Status_Fail:
          gave_up = !RetryFailedItem(item);
          break;
        case E_Status_Runing:
          ReplaceStalledItem(item, platform::GetTickCount());
          break;
        case E_Status_Succeed:
          SplitLargestItem();
          break;
        default:
          break;
      }
    }
    if (!gave_up && running_ && !ended_) StartQueuedRepairs();
    Publish();
    if (gave_up) break;
    // The end-of-transfer check runs on transfer threads; when the last transfer ended while a
    // failed range still waited for this pass, nobody else is left to finish the download.
    if (running_ && !ended_ && FindPendingItem() == nullptr && repairs_.Waiting() == 0) FinishIfComplete(-1);
  }

  util::AutoMutex guard(lock_);
  if (cancelled_ || status_ == kStatusSucceeded || ended_) return;
  // The dispatcher gave up on a range: the file may still be complete.
  const Verification verified = CheckHash(false);
  // A Stop during the verification has had the last word.
  if (cancelled_) return;
  switch (verified) {
    case Verification::kVerified:
      CloseFile();
      Conclude(kStatusSucceeded, kCallbackFinished);
      break;
    case Verification::kUnreadable:
      core::LogPrintf("Download_Dispatch : CheckHash cannot read the file back.\n");
      SetErrorOnce(CheckHashError);
      Conclude(kStatusFailed, kCallbackFailed);
      break;
    default:
      core::LogPrintf("Download_Dispatch : CheckHash download failed.\n");
      Conclude(kStatusFailed, kCallbackFailed);
      break;
  }
}

DownloadItem& DownloaderCurl::InsertCopy(const DownloadItem& from, const std::string& url, std::int64_t start,
                                         std::int64_t end) {
  // A copy of the range: only what a new range must not inherit changes. The result, the
  // thread and the end tick stay until its own transfer replaces them.
  DownloadItem item = from;
  item.id = static_cast<std::int32_t>(items_.size());
  item.url = url;
  item.handle = nullptr;
  item.start = item.position = start;
  item.end = end;
  item.speed = 0;
  item.last_data_tick = item.start_tick = platform::GetTickCount();
  item.state = E_Status_Runing;
  return items_[item.id] = item;
}

void DownloaderCurl::PauseBeforeNewItem(std::int32_t id) {
  // The dispatcher's pass holds the download lock exactly once; the pause releases it, so the
  // transfers' writes and end-of-transfer checks go on meanwhile. Until it starts, the new
  // range counts as a running transfer for those checks.
  starting_id_ = id;
  lock_->unlock();
  if (settings_.new_range_delay_ms != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(settings_.new_range_delay_ms));
  }
  if (settings_.during_new_range_pause) settings_.during_new_range_pause();
  lock_->lock();
  starting_id_ = -1;
}

bool DownloaderCurl::RetryFailedItem(DownloadItem& item) {
  const auto file_size = static_cast<std::int64_t>(file_size_);
  if (item.end > file_size) {
    core::LogPrintf(
        "Download_Dispatch: Invalid range pos(%lld) > end(%lld) or end >= filesize(%lld) for failed item %d\n",
        static_cast<long long>(item.position), static_cast<long long>(item.end), static_cast<long long>(file_size),
        item.id);
    item.state = E_Status_StopByDispatch;
    return true;
  }
  if (item.position > item.end) {
    core::LogPrintf("Download_Dispatch: Item (%d) completed at pos (%lld)\n", item.id,
                    static_cast<long long>(item.position));
    item.state = E_Status_StopByDispatch;
    return true;
  }
  core::LogPrintf("Download_Dispatch: Retrying failed item (%d), range (%lld-%lld)\n", item.id,
                  static_cast<long long>(item.position), static_cast<long long>(item.end));
  std::optional<std::string> url = BestUrlFor(&item.url, item.position, item.end);
  if (!url && CdnAvailable() && item.url != cdn_row_.url) {
    url = std::string(cdn_row_.url);
    cdn_used_ = true;
    AddSubstitution(item.url, kCdnForFailure);
  }
  if (!url) {
    core::LogPrintf("Download_Dispatch: Failed to get alternate URL for failed item (%d).\n", item.id);
    // The running flag stays set until the final check has published the outcome; meanwhile
    // no write and no repair is taken any more.
    gave_up_ = true;
    const std::string link = UrlHttpLink(item.url);
    if (!link.empty()) core::LogPrintf("Download_Dispatch link :(%s).\n", link.c_str());
    error_ = repairing_ ? RepairFailError : DispatchFailError;
    last_curl_error_ = item.result;
    failed_url_ = item.url;
    return false;
  }
  const std::int64_t start = item.position;
  const std::int64_t end = item.end;
  if (start <= end && end <= file_size) {
    core::LogPrintf("Download_Dispatch: Creating new item (%d) for range (%lld-%lld) using URL (%s)\n",
                    static_cast<int>(items_.size()), static_cast<long long>(start), static_cast<long long>(end),
                    UrlHost(*url).c_str());
    DownloadItem& fresh = InsertCopy(item, *url, start, end);
    PauseBeforeNewItem(fresh.id);
    item.state = E_Status_StopByFail;
    const HRESULT hr = BeginDownloadItem(&fresh);
    if (core::Failed(hr)) {
      core::LogPrintf("Download_Dispatch: Failed to start new item (%d), hr=0x%08x\n", fresh.id,
                      static_cast<unsigned>(hr));
    }
  } else {
    core::LogPrintf(
        "Download_Dispatch: Skip creating new item due to invalid range: start(%lld) end(%lld) filesize(%lld)\n",
        static_cast<long long>(start), static_cast<long long>(end), static_cast<long long>(file_size));
    item.state = E_Status_StopByDispatch;
  }
  return true;
}

void DownloaderCurl::ReplaceStalledItem(DownloadItem& item, std::uint32_t now) {
  // Near the end of the download the last ranges are left to finish where they are.
  if (file_size_ != 0 && static_cast<double>(bytes_written_) / static_cast<double>(file_size_) > kStallIgnoredAbove) {
    return;
  }
  if (CdnAvailable() && item.url == cdn_row_.url) return;
  if (now - item.last_data_tick < settings_.stall_limit_ms) return;
  // A range racing its endgame copy has its rest covered already.
  if (endgame_.Racing(item.id)) return;

  const auto file_size = static_cast<std::int64_t>(file_size_);
  if (item.position > item.end || item.end > file_size) {
    core::LogPrintf("Download_Dispatch: Invalid range for timeout item %d: pos(%lld) end(%lld) filesize(%lld)\n",
                    item.id, static_cast<long long>(item.position), static_cast<long long>(item.end),
                    static_cast<long long>(file_size));
    item.state = E_Status_StopByDispatch;
    return;
  }
  core::LogPrintf("Download_Dispatch: Item (%d) timeout at pos (%lld), trying new URL\n", item.id,
                  static_cast<long long>(item.position));
  std::optional<std::string> url = BestUrlFor(&item.url, item.position, item.end);
  if (!url && !CdnAvailable()) {
    core::LogPrintf("Download_Dispatch: No alternate URL available for timeout item (%d)\n", item.id);
    return;
  }
  if (!url) {
    url = std::string(cdn_row_.url);
    cdn_used_ = true;
    core::LogPrintf("Download_Dispatch: Using amazon URL for timeout item (%d)\n", item.id);
    AddSubstitution(item.url, kCdnForTimeout);
  }
  const std::int64_t start = item.position;
  const std::int64_t end = item.end;
  // The stalled transfer aborts at its next write or progress call. Stalled before its first
  // byte, it was an attempt without a byte like a failed one (a mirror gone without a word).
  if (item.position == item.start) silent_urls_.insert(item.url);
  stalled_ids_.insert(item.id);
  item.end = item.position;
  item.state = E_Status_StopByDispatch;
  core::LogPrintf("Download_Dispatch: Creating new item (%d) to handle timeout, range (%lld-%lld)\n",
                  static_cast<int>(items_.size()), static_cast<long long>(start), static_cast<long long>(end));
  DownloadItem& fresh = InsertCopy(item, *url, start, end);
  PauseBeforeNewItem(fresh.id);
  const HRESULT hr = BeginDownloadItem(&fresh);
  if (core::Failed(hr)) {
    core::LogPrintf("Download_Dispatch: Failed to start timeout recovery item (%d), hr=0x%08x\n", fresh.id,
                    static_cast<unsigned>(hr));
  }
}

void DownloaderCurl::SplitLargestItem() {
  if (CountRunning(items_) >= target_count_) return;
  // A repair fetches its piece from one mirror, so that a piece still wrong afterwards is that
  // mirror's fault: repairs are not split. Nor are racing ranges: the largest of the others is.
  std::set<std::int32_t> skip = endgame_.RacingIds();
  skip.insert(repair_ids_.begin(), repair_ids_.end());
  const std::int32_t big_id = LargestRunning(items_, skip);
  if (big_id < 0 || endgame_.Racing(big_id)) return;
  DownloadItem& big = items_[big_id];
  const std::int64_t left = big.end - big.position;
  if (static_cast<std::uint32_t>(left) < settings_.split_threshold) return;
  core::LogPrintf("Download_Dispatch: Found large download item (%d) with remain size (%lld) bytes\n", big_id,
                  static_cast<long long>(left));
  std::optional<std::string> url = BestUrlFor(&big.url, big.position + (left + 1) / 2, big.end);
  if (!url && CdnAvailable()) {
    url = std::string(cdn_row_.url);
    cdn_used_ = true;
    core::LogPrintf("Download_Dispatch: Using amazon URL for split download\n");
    AddSubstitution(big.url, kCdnForSplit);
  }
  if (!url) url = big.url;
  const std::int64_t half = (left + 1) / 2;
  const std::int64_t new_start = big.position + half;
  const std::int64_t new_end = big.end;
  core::LogPrintf("Download_Dispatch: Split item (%d) original range (%lld-%lld), to (%lld-%lld) and new (%lld-%lld)\n",
                  big_id, static_cast<long long>(big.start), static_cast<long long>(big.end),
                  static_cast<long long>(big.start), static_cast<long long>(new_start - 1),
                  static_cast<long long>(new_start), static_cast<long long>(new_end));
  // The big range keeps running and stops itself at its new end.
  big.end = new_start - 1;
  DownloadItem& fresh = InsertCopy(big, *url, new_start, new_end);
  const HRESULT hr = BeginDownloadItem(&fresh);
  if (core::Failed(hr)) {
    core::LogPrintf("Download_Dispatch: Failed to start split item (%d), hr=0x%08x\n", fresh.id,
                    static_cast<unsigned>(hr));
  }
}

// ---- end of a transfer ----

const DownloadItem* DownloaderCurl::FindPendingItem() const {
  // A range is still pending while its transfer runs, or when it failed with bytes left and
  // the dispatcher has yet to hand the rest to another mirror.
  for (const auto& [id, item] : items_) {
    if (item.handle != nullptr || (id == starting_id_ && item.state == E_Status_Runing)) return &item;
    if (item.state == E_Status_Fail && item.position <= item.end) return &item;
  }
  return nullptr;
}

void DownloaderCurl::CheckFinish(DownloadItem* item) {
  core::LogPrintf("Download_CheckFinish (%d): begin.\n", item->id);
  util::AutoMutex guard(lock_);
  SendCallback(kCallbackRangeEnded, item->id, reinterpret_cast<std::intptr_t>(item));
  // A slot is free: the next damaged piece takes it.
  StartQueuedRepairs();
  if (const DownloadItem* pending = FindPendingItem()) {
    core::LogPrintf("Download_CheckFinish (%d): continue. now wait (%d).\n", item->id, pending->id);
    return;
  }
  if (repairs_.Waiting() != 0) {
    core::LogPrintf("Download_CheckFinish (%d): continue. %d pieces wait for a repair.\n", item->id,
                    static_cast<int>(repairs_.Waiting()));
    return;
  }
  FinishIfComplete(item->id);
}

void DownloaderCurl::FinishIfComplete(std::int32_t id) {
  util::AutoMutex guard(lock_);
  if (!running_ || ended_ || gave_up_) return;
  const Verification verified = CheckHash(true);
  // A Stop during the verification has had the last word.
  if (cancelled_) return;
  switch (verified) {
    case Verification::kVerified:
      core::LogPrintf("Download_CheckFinish (%d): Finish download.\n", id);
      CloseFile();
      Conclude(kStatusSucceeded, kCallbackFinished);
      break;
    case Verification::kRepairing:
      // The repairs' own endings come back here.
      break;
    case Verification::kFailed:
      // CheckHash has named the cause.
      Conclude(kStatusFailed, kCallbackFailed);
      break;
    case Verification::kUnreadable:
      // A file that cannot be read back is not a verified file.
      core::LogPrintf("Download_CheckFinish (%d): CheckHash cannot read the file back.\n", id);
      error_ = CheckHashError;
      Conclude(kStatusFailed, kCallbackFailed);
      break;
  }
}

// ---- verification and repair ----

DownloaderCurl::Verification DownloaderCurl::CheckHash(bool allow_repair) {
  util::AutoMutex guard(lock_);
  const std::string path = info_.path;
  if (!platform::FileExists(core::WidenAnsi(path))) {
    core::LogPrintf("Download_CheckHash : the file is missing.\n");
    SetErrorOnce(CheckHashError);
    return Verification::kFailed;
  }
  if (file_ != nullptr) std::fflush(file_);
  if (settings_.before_verification) settings_.before_verification();
  // What the piece thread found, when it saw every piece: the pieces that differ.
  const auto hashed = PiecesDifferingWhileDownloading();
  if (hashed && hashed->empty()) {
    core::LogPrintf("Download_CheckHash : %d pieces verified while downloading.\n",
                    static_cast<int>(info_.piece_hashes.size()));
    return Verification::kVerified;
  }

  const auto whole = WholeFileDigest(path);
  if (!whole) return Verification::kUnreadable;
  if (*whole == info_.file_hash) return Verification::kVerified;

  std::vector<std::size_t> damaged;
  std::size_t piece_count = info_.piece_hashes.size();
  if (hashed) {
    damaged = *hashed;
  } else {
    const auto pieces = PieceDigests(path);
    if (!pieces) return Verification::kUnreadable;
    if (pieces->size() != info_.piece_hashes.size()) {
      core::LogPrintf("Download_CheckHash : the file has %d pieces, the descriptor %d.\n",
                      static_cast<int>(pieces->size()), static_cast<int>(info_.piece_hashes.size()));
      // No piece can be fetched again by its digest: nothing can repair the file.
      SetErrorOnce(RepairFailError);
      return Verification::kFailed;
    }
    for (std::size_t k = 0; k < pieces->size(); ++k) {
      if ((*pieces)[k] != info_.piece_hashes[k]) damaged.push_back(k);
    }
  }
  if (damaged.empty()) return Verification::kVerified;
  core::LogPrintf("Download_CheckHash : %d of %d pieces differ.\n", static_cast<int>(damaged.size()),
                  static_cast<int>(piece_count));

  // A mirror that keeps sending wrong bytes would be asked again and again: repairs that stop
  // reducing the damage end the download instead.
  if (damaged.size() >= last_damaged_count_) {
    ++rounds_without_progress_;
  } else {
    rounds_without_progress_ = 0;
  }
  last_damaged_count_ = damaged.size();
  if (rounds_without_progress_ >= settings_.repair_rounds_without_progress) {
    core::LogPrintf("Download_CheckHash : repairs made no progress in %d rounds, giving up.\n",
                    rounds_without_progress_);
    error_ = RepairFailError;
    return Verification::kFailed;
  }
  // Repairs started once the download is over would only end at their first write.
  if (!allow_repair || !running_) {
    SetErrorOnce(RepairFailError);
    return Verification::kFailed;
  }

  for (const std::size_t k : damaged) QueueRepair(k);
  repairing_ = true;
  StartQueuedRepairs();
  if (RunningRepairs() == 0 && repairs_.Waiting() == 0) {
    core::LogPrintf("Download_CheckHash : no mirror left to repair the damaged pieces.\n");
    SetErrorOnce(RepairFailError);
    return Verification::kFailed;
  }
  return Verification::kRepairing;
}

void DownloaderCurl::QueueRepair(std::size_t piece) {
  util::AutoMutex guard(lock_);
  // Whoever wrote the damaged bytes is not asked for them again.
  repairs_.Blame(piece);
  // The repair fills the piece anew, and the piece thread hashes it again. Its bytes no longer
  // count as downloaded: the repair's count instead, so the progress never reads as complete
  // (and the stall rule never switches off) while pieces are still to come.
  const std::uint64_t emptied = pieces_.Rearm(piece);
  bytes_written_ -= std::min(emptied, bytes_written_);
  PublishWrite(nullptr);
  repairs_.Emptied(piece);
  repairs_.Push(piece);
}

std::int32_t DownloaderCurl::RunningRepairs() const {
  std::int32_t running = 0;
  for (const std::int32_t id : repair_ids_) {
    const auto it = items_.find(id);
    if (it != items_.end() && it->second.state == E_Status_Runing) ++running;
  }
  return running;
}

std::size_t DownloaderCurl::StartQueuedRepairs() {
  util::AutoMutex guard(lock_);
  std::size_t started = 0;
  if (!running_ || ended_ || gave_up_) return started;
  const auto file_size = static_cast<std::int64_t>(file_size_);
  const std::size_t piece_count = static_cast<std::size_t>((file_size_ + kPieceSize - 1) / kPieceSize);
  // At most the target number of connections repair at a time, however many pieces wait.
  while (repairs_.Waiting() != 0 && RunningRepairs() < std::max(target_count_, 1)) {
    const std::size_t k = *repairs_.Pop();
    const std::int64_t first = static_cast<std::int64_t>(k) * kPieceSize;
    const std::int64_t last = k + 1 == piece_count ? file_size - 1 : first + kPieceSize - 1;
    // A piece no mirror can fetch stays damaged; the verification after the others reports it.
    if (core::Succeeded(RepairData(first, last))) ++started;
  }
  return started;
}

bool DownloaderCurl::CanRepair(std::size_t piece) {
  util::AutoMutex guard(lock_);
  std::set<std::string> excluded = silent_urls_;
  const auto& convicted = repairs_.Convicted(piece);
  excluded.insert(convicted.begin(), convicted.end());
  if (RepairUrl(items_, excluded, repairs_.SuspectsWithConvictions(piece), stalled_ids_)) return true;
  return CdnAvailable() && convicted.count(cdn_row_.url) == 0;
}

std::optional<std::string> DownloaderCurl::BestUrlFor(const std::string* avoid, std::int64_t first,
                                                      std::int64_t last) {
  util::AutoMutex guard(lock_);
  std::set<std::string> excluded = repairs_.ConvictedWithin(first, last);
  if (excluded.empty()) return GetBestURL(avoid);
  excluded.insert(silent_urls_.begin(), silent_urls_.end());
  auto url = FastestOtherUrl(items_, avoid, excluded, stalled_ids_);
  if (url && IsCdnUrl(*url)) cdn_used_ = true;
  return url;
}

void DownloaderCurl::RunEndgame(std::uint32_t now) {
  util::AutoMutex guard(lock_);
  if (!settings_.endgame) return;
  for (const std::int32_t copy : endgame_.AbandonStalled(items_, now, settings_.stall_limit_ms)) {
    // Its speed no longer vouches for its mirror; the original may get another copy.
    stalled_ids_.insert(copy);
    core::LogPrintf("Download_Endgame: Copy (%d) stalled before taking over, abandoned.\n", copy);
  }
  Endgame::Params params;
  params.split_threshold = settings_.split_threshold;
  params.min_gain_ms = settings_.dispatch_period_ms;
  for (const Endgame::Copy& copy : endgame_.Pick(items_, now, params, silent_urls_, stalled_ids_, repair_ids_)) {
    DownloadItem& original = items_.at(copy.original);
    const std::int64_t end = original.end;
    if (repairs_.ConvictedWithin(copy.from, end).count(copy.url) != 0) continue;
    // Nor from a suspect of a damaged piece it covers: a repair has one writer, so a piece still
    // wrong afterwards convicts it, and a suspect's bytes beside another mirror's would only
    // make both suspects again.
    bool suspected = false;
    for (std::int64_t k = copy.from / kPieceSize; k <= end / kPieceSize && !suspected; ++k) {
      suspected = repairs_.Suspects(static_cast<std::size_t>(k)).count(copy.url) != 0;
    }
    if (suspected) continue;
    DownloadItem& fresh = InsertCopy(original, copy.url, copy.from, end);
    endgame_.Paired(copy.original, fresh.id);
    if (IsCdnUrl(copy.url)) cdn_used_ = true;
    core::LogPrintf("Download_Endgame: Item (%d) is slow at pos (%lld); new item (%d) fetches (%lld-%lld) from (%s) "
                    "as well.\n",
                    copy.original, static_cast<long long>(copy.from), fresh.id, static_cast<long long>(copy.from),
                    static_cast<long long>(end), UrlHost(copy.url).c_str());
    const HRESULT hr = BeginDownloadItem(&fresh);
    if (core::Failed(hr)) {
      core::LogPrintf("Download_Endgame: Failed to start item (%d), hr=0x%08x\n", fresh.id, static_cast<unsigned>(hr));
    }
  }
}

HRESULT DownloaderCurl::RepairData(std::int64_t first, std::int64_t last) {
  util::AutoMutex guard(lock_);
  if (items_.empty()) return core::E_INVALIDARG;
  const DownloadItem* model = &items_.begin()->second;
  for (const auto& [id, item] : items_) {
    if (item.start <= first && item.end >= last) {
      model = &item;
      break;
    }
  }
  // A repair goes to the mirror that delivers soonest beside its other transfers, never to one
  // that delivered this piece damaged.
  const std::size_t piece = static_cast<std::size_t>(first / kPieceSize);
  std::set<std::string> excluded = silent_urls_;
  const auto& convicted = repairs_.Convicted(piece);
  excluded.insert(convicted.begin(), convicted.end());
  std::optional<std::string> url = RepairUrl(items_, excluded, repairs_.SuspectsWithConvictions(piece), stalled_ids_);
  if (url && IsCdnUrl(*url)) cdn_used_ = true;
  if (!url) {
    if (!CdnAvailable() || convicted.count(cdn_row_.url) != 0) {
      core::LogPrintf("Download_RepairData : GetBestURL error, start(%lld), end(%lld).\n",
                      static_cast<long long>(first), static_cast<long long>(last));
      repair_url_.clear();
      Publish();
      return core::E_INVALIDARG;
    }
    url = std::string(cdn_row_.url);
    cdn_used_ = true;
    AddSubstitution(model->url, kCdnForRepair);
  }
  repair_url_ = *url;
  Publish();
  DownloadItem& fresh = InsertCopy(*model, *url, first, last);
  fresh.end_tick = 0;
  repair_ids_.insert(fresh.id);
  core::LogPrintf("Download_RepairData : GetBestURL Info, start(%lld), end(%lld), ID(%d) url(%s).\n",
                  static_cast<long long>(first), static_cast<long long>(last), fresh.id, UrlDomain(*url).c_str());
  return BeginDownloadItem(&fresh);
}

}  // namespace download
