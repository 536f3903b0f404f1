#include "download/partial_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>

#include "core/log.h"
#include "download/kept_pieces.h"
#include "download/resume_rehash.h"
#include "util/md5.h"

namespace download {
namespace {

constexpr char kRecordSuffix[] = ".resume";
constexpr char kRecordHeader[] = "quillar-resume 1";

std::uint64_t PieceLength(std::uint64_t file_size, std::size_t piece) {
  const std::uint64_t first = static_cast<std::uint64_t>(piece) * kPieceSize;
  return std::min<std::uint64_t>(kPieceSize, file_size - first);
}

// The record as it stands, read only when it is a regular file (never through a link, never a
// pipe that would block).
std::string ReadSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    char block[512];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof(block));
      if (got <= 0) break;
      text.append(block, static_cast<std::size_t>(got));
      // A record is a few lines; anything much longer is not one of ours.
      if (text.size() > 4096) {
        text.clear();
        break;
      }
    }
  }
  ::close(fd);
  return text;
}

// Writes the record through a temporary file renamed over it, synced with its folder, so a
// power cut leaves either no record or a whole one, never a torn one. The temporary file gets
// a fresh name and is made new (O_EXCL, O_NOFOLLOW): whatever another user has put in the
// folder under a name we would use, a link above all, is never opened, and the rename only
// ever replaces the record's name itself.
bool WriteRecord(const std::string& path, const std::string& text) {
  std::string temporary;
  int fd = -1;
  std::random_device entropy;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
    temporary = path + ".tmp" + suffix;
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// A regular file of the effective user's, with no other name: what a download may write into
// or keep. A file of another user's (or a hard link to one) is no partial download of ours.
bool IsOwnRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
         status.st_nlink <= 1;
}

// Which pieces of the file on disk match the descriptor; empty when it cannot be read.
std::vector<bool> PresentPieces(const DownloadInfo& info, const std::atomic<bool>& cancelled) {
  const auto size = static_cast<std::uint64_t>(info.size);
  const std::size_t count = info.piece_hashes.size();
  if (size == 0 || count != static_cast<std::size_t>((size + kPieceSize - 1) / kPieceSize)) return {};
  // Only the file's data is read: a download killed half-way leaves holes (kept_pieces.h).
  const auto kept = FindKeptPieces(info.path, size, info.piece_hashes, [&] { return cancelled.load(); });
  if (!kept || cancelled) return {};
  core::LogPrintf("Download_Resume : %llu bytes read again, %d pieces in holes.\n",
                  static_cast<unsigned long long>(kept->bytes_read), static_cast<int>(kept->hole_pieces));
  return kept->present;
}

}  // namespace

std::FILE* OpenOutputStream(const std::string& path, bool empty_it) {
  // Never through a link, and never into a pipe or device put there under the output's name:
  // the Downloads folder may be another user's (a root run that kept a user's HOME).
  const int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), flags | O_CREAT, 0644);
  if (fd >= 0 && !IsOwnRegularFile(fd)) {
    ::close(fd);
    fd = -1;
    errno = EPERM;
  }
  if (fd < 0 && empty_it && (errno == ELOOP || errno == ENXIO || errno == EPERM)) {
    // Not a file of ours with this one name: it goes as the entry it is, and the output is made anew.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
  }
  if (fd < 0) return nullptr;
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (empty_it && ::ftruncate(fd, 0) != 0)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  // fdopen never truncates: "wb" only names the access.
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

std::string ResumeRecordPath(const std::string& output) { return output + kRecordSuffix; }

std::string ResumeRecordText(const DownloadInfo& info) {
  util::Md5 pieces;
  for (const std::string& digest : info.piece_hashes) pieces.Update(digest.data(), digest.size());
  std::ostringstream text;
  text << kRecordHeader << "\nsize " << info.size << "\ndigest " << info.file_hash << "\npieces "
       << util::DigestToHex(pieces.Final()) << "\n";
  return text.str();
}

OpenedOutput OpenOutputForResume(const DownloadInfo& info, const std::atomic<bool>& cancelled, ResumeRehash* early) {
  OpenedOutput opened;
  const std::string record_path = ResumeRecordPath(info.path);
  const std::string record = ResumeRecordText(info);
  struct stat status {};
  // Only a regular file of ours is resumed: not a link, not another user's file.
  const bool ours = ReadSmallFile(record_path) == record && ::lstat(info.path, &status) == 0 &&
                    S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink <= 1 &&
                    static_cast<std::int64_t>(status.st_size) <= info.size;
  if (ours) {
    auto hashed_early = early != nullptr ? early->Take() : std::nullopt;
    opened.present = hashed_early ? std::move(*hashed_early) : PresentPieces(info, cancelled);
    // Stopped while hashing: the earlier bytes stay as they are for the next attempt.
    if (cancelled) {
      opened.present.clear();
      opened.error = ECANCELED;
      return opened;
    }
    for (std::size_t k = 0; k < opened.present.size(); ++k) {
      if (opened.present[k]) opened.present_bytes += PieceLength(static_cast<std::uint64_t>(info.size), k);
    }
    if (opened.present_bytes == 0) opened.present.clear();
    core::LogPrintf("Download_Resume : %d of %d pieces of the earlier download kept (%llu bytes).\n",
                    static_cast<int>(std::count(opened.present.begin(), opened.present.end(), true)),
                    static_cast<int>(info.piece_hashes.size()), static_cast<unsigned long long>(opened.present_bytes));
  } else if (::access(record_path.c_str(), F_OK) == 0) {
    core::LogPrintf("Download_Resume : the earlier download was of another file; starting over.\n");
  }
  // The record comes first: from here on, bytes in the output always have it beside them.
  if (!ours && !WriteRecord(record_path, record)) {
    // Without a record the download still works; it just cannot be resumed.
    core::LogPrintf("Download_Resume : cannot write %s, error: %d (%s)\n", record_path.c_str(), errno,
                    std::strerror(errno));
  }
  opened.file = OpenOutputStream(info.path, opened.present.empty());
  if (opened.file == nullptr) {
    opened.error = errno;
    opened.present.clear();
    opened.present_bytes = 0;
  }
  return opened;
}

void RemoveResumeRecord(const std::string& output) {
  if (output.empty()) return;
  const std::string record = ResumeRecordPath(output);
  ::unlink(record.c_str());
  ::unlink((record + ".tmp").c_str());
}

std::vector<RangeCut> CutMissingRanges(std::uint64_t file_size, std::size_t url_count, std::int32_t threads_per_url,
                                       std::vector<bool>& present) {
  const std::size_t piece_count = static_cast<std::size_t>((file_size + kPieceSize - 1) / kPieceSize);
  if (present.size() != piece_count || std::find(present.begin(), present.end(), true) == present.end() ||
      url_count == 0 || threads_per_url < 1) {
    present.assign(present.size(), false);
    return CutRanges(file_size, url_count, threads_per_url);
  }
  struct Run {
    std::size_t first;
    std::size_t last;  // inclusive
    std::size_t share = 1;
  };
  std::vector<Run> runs;
  for (std::size_t k = 0; k < piece_count; ++k) {
    if (present[k]) continue;
    if (!runs.empty() && runs.back().last + 1 == k) {
      runs.back().last = k;
    } else {
      runs.push_back({k, k});
    }
  }
  const std::size_t target = url_count * static_cast<std::size_t>(threads_per_url);
  while (runs.size() > target) {
    std::size_t join = 0;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
      if (runs[i + 1].first - runs[i].last < runs[join + 1].first - runs[join].last) join = i;
    }
    for (std::size_t k = runs[join].last + 1; k < runs[join + 1].first; ++k) present[k] = false;
    runs[join].last = runs[join + 1].last;
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(join) + 1);
  }
  auto run_bytes = [&](const Run& run) {
    const std::uint64_t first = static_cast<std::uint64_t>(run.first) * kPieceSize;
    return static_cast<std::uint64_t>(run.last) * kPieceSize + PieceLength(file_size, run.last) - first;
  };
  // The ranges left over go one by one to the run with the most bytes per range.
  for (std::size_t spare = target - std::min(target, runs.size()); spare > 0; --spare) {
    Run* widest = nullptr;
    for (Run& run : runs) {
      if (run.share >= run_bytes(run)) continue;
      if (widest == nullptr || run_bytes(run) * widest->share > run_bytes(*widest) * run.share) widest = &run;
    }
    if (widest == nullptr) break;
    ++widest->share;
  }
  std::vector<RangeCut> cuts;
  for (const Run& run : runs) {
    const auto first = static_cast<std::int64_t>(run.first) * kPieceSize;
    const auto bytes = static_cast<std::int64_t>(run_bytes(run));
    const std::int64_t part = bytes / static_cast<std::int64_t>(run.share);
    for (std::size_t i = 0; i < run.share; ++i) {
      RangeCut cut;
      cut.start = first + static_cast<std::int64_t>(i) * part;
      cut.end = i + 1 == run.share ? first + bytes - 1 : cut.start + part - 1;
      cut.url_index = cuts.size() % url_count;
      cuts.push_back(cut);
    }
  }
  return cuts;
}

}  // namespace download
