/*
 * Decides which pieces of a partly written file on disk match the expected per-piece MD5 digests,
 * reading only the file's data extents. DataExtents maps data and holes once. Each piece is then
 * skipped as past the end, judged without reading against the digest of an all-zero piece of its
 * length, or queued for hashing. The calling thread and one helper thread claim queued pieces one
 * at a time from a shared atomic index, and HashSpan feeds each piece's disk reads and hole zeros
 * into its own MD5. Results reach the answer only after both threads finish with no read failure
 * and no cancel.
 */
#include "download/kept_pieces.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

#include "download/download_types.h"
#include "util/md5.h"

namespace download {
namespace {

// Size of each thread's read buffer and of the shared block of zeros fed to MD5 for holes.
constexpr std::size_t kReadSize = 256 * 1024;
// Above one, FindKeptPieces starts a single helper thread beside the caller.
constexpr std::size_t kHashingThreads = 2;

// A half-open byte range [first, end) that holds data. DataExtents returns these sorted and
// disjoint, so their ends also ascend, which the binary searches rely on.
struct Extent {
  std::uint64_t first;
  std::uint64_t end;  // exclusive
};

// Owns a raw descriptor and closes it on scope exit, so each early return closes it. Copying is
// deleted so that only one owner closes it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's data extents in order. A file system that cannot tell holes reports the whole file
// as data (lseek then finds data everywhere, or refuses SEEK_DATA altogether).
std::vector<Extent> DataExtents(int fd, std::uint64_t disk_size) {
  // Walks data then hole alternately. For example, data at [0, 1 MiB) and [3 MiB, 3.5 MiB) in a 4
  // MiB file gives two extents and then ENXIO at 3.5 MiB.
  std::vector<Extent> extents;
  std::uint64_t at = 0;
  while (at < disk_size) {
    const off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      // ENXIO means no data at or after `at`, so the extents found so far are complete.
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      // Any other failure, such as SEEK_DATA being unsupported, falls back to treating the whole
      // file as one data extent.
      return {{0, disk_size}};
    }
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    // With no hole reported, the data runs to the end of the file.
    if (hole < 0) hole = static_cast<off_t>(disk_size);
    const auto end = std::min<std::uint64_t>(static_cast<std::uint64_t>(hole), disk_size);
    // A hole offset that does not move past the data would stop the loop from advancing, so the
    // whole file is treated as data instead.
    if (end <= static_cast<std::uint64_t>(data)) return {{0, disk_size}};
    extents.push_back({static_cast<std::uint64_t>(data), end});
    at = end;
  }
  return extents;
}

// True when any extent overlaps [first, end). Example: with extents {0,1M} and {3M,3.5M}, the
// piece [1M,2M) finds {3M,3.5M} as the first extent ending after 1M, and 3M < 2M is false, so it
// is a hole piece.
bool TouchesData(const std::vector<Extent>& extents, std::uint64_t first, std::uint64_t end) {
  // The first extent ending after `first`.
  const auto it = std::upper_bound(extents.begin(), extents.end(), first,
                                   [](std::uint64_t offset, const Extent& extent) { return offset < extent.end; });
  return it != extents.end() && it->first < end;
}

// Builds `length` zero bytes in memory and hashes them. The caller does this at most once for the
// full piece length and once for the short last piece.
std::string ZeroDigest(std::uint64_t length) {
  const std::vector<unsigned char> zeros(static_cast<std::size_t>(length), 0);
  return util::Md5Hex(zeros.data(), zeros.size());
}

// Hashes [first, end) as the file reads: data extents from the disk, holes as zeros. False on
// a read error or a file that became shorter.
bool HashSpan(int fd, const std::vector<Extent>& extents, std::uint64_t first, std::uint64_t end,
              std::vector<unsigned char>& buffer, const std::vector<unsigned char>& zeros, util::Md5& md5,
              std::uint64_t& bytes_read) {
  // Starts at the first extent that ends after `first`, which is the same search TouchesData uses.
  auto it = std::upper_bound(extents.begin(), extents.end(), first,
                             [](std::uint64_t offset, const Extent& extent) { return offset < extent.end; });
  std::uint64_t at = first;
  while (at < end) {
    // Before the next extent, or past the last one, the bytes are a hole.
    if (it == extents.end() || at < it->first) {
      const std::uint64_t hole_end = it == extents.end() ? end : std::min(end, it->first);
      while (at < hole_end) {
        // Holes are fed in chunks no larger than the zeros block, so a hole of any length needs
        // only kReadSize bytes of memory.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), hole_end - at));
        md5.Update(zeros.data(), n);
        at += n;
      }
      // Loops again with the same extent, which now starts at `at`.
      continue;
    }
    const std::uint64_t data_end = std::min(end, it->end);
    while (at < data_end) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), data_end - at));
      // pread at an explicit offset leaves the descriptor's position untouched, so both threads
      // can read through the same descriptor.
      const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
      // A read interrupted by a signal is retried.
      if (got < 0 && errno == EINTR) continue;
      // Zero bytes inside a data extent means the file got shorter after the extents were taken.
      if (got <= 0) return false;
      md5.Update(buffer.data(), static_cast<std::size_t>(got));
      at += static_cast<std::uint64_t>(got);
      bytes_read += static_cast<std::uint64_t>(got);
    }
    // Moves to the next extent. If the span ended inside this one, the outer loop ends anyway.
    ++it;
  }
  return true;
}

}  // namespace

std::optional<KeptPieces> FindKeptPieces(const std::string& path, std::uint64_t file_size,
                                         const std::vector<std::string>& piece_digests,
                                         const std::function<bool()>& cancelled) {
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO. The S_ISREG check that follows
  // then rejects it.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto disk_size = static_cast<std::uint64_t>(status.st_size);
  const std::vector<Extent> extents = DataExtents(fd.get(), disk_size);

  const std::size_t count = piece_digests.size();
  auto piece_first = [](std::size_t k) { return static_cast<std::uint64_t>(k) * kPieceSize; };
  // The last piece is cut at file_size. For example, with file_size = 8 * kPieceSize + 1000, piece
  // 8 is [8 * kPieceSize, 8 * kPieceSize + 1000).
  auto piece_end = [&](std::size_t k) { return std::min<std::uint64_t>(piece_first(k) + kPieceSize, file_size); };

  KeptPieces kept;
  // Pieces that are skipped below stay false.
  kept.present.assign(count, false);
  std::vector<std::size_t> to_read;
  std::string zero_digests[2];  // a whole piece's, the last piece's
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t first = piece_first(k);
    const std::uint64_t end = piece_end(k);
    // Past the file's end on disk (or past the descriptor's size): not there.
    if (first >= end || end > disk_size) continue;
    if (TouchesData(extents, first, end)) {
      to_read.push_back(k);
      continue;
    }
    // Counts every wholly-hole piece, whether or not it matches.
    ++kept.hole_pieces;
    // Only the last piece can be shorter than kPieceSize, since piece_end clips only at file_size,
    // so a single slot covers each length.
    std::string& zero = zero_digests[end - first == kPieceSize ? 0 : 1];
    if (zero.empty()) zero = ZeroDigest(end - first);
    kept.present[k] = piece_digests[k] == zero;
  }

  // The pieces with data, shared out between the hashing threads piece by piece.
  std::vector<std::uint8_t> matches(to_read.size(), 0);
  // Each fetch-add hands one index to exactly one thread, so no piece is hashed twice.
  std::atomic<std::size_t> next{0};
  // Set by either thread on a read failure. It stops both loops at their next claim.
  std::atomic<bool> failed{false};
  // Each thread counts privately and adds its total here once, at the end.
  std::atomic<std::uint64_t> bytes_read{0};
  const std::vector<unsigned char> zeros(kReadSize, 0);
  // Run on both threads. matches[i] is written only by the thread that claimed index i.
  auto hash_pieces = [&] {
    std::vector<unsigned char> buffer(kReadSize);
    std::uint64_t read_here = 0;
    // cancelled() is asked before every piece, from both threads.
    for (std::size_t i = next++; i < to_read.size() && !failed && !cancelled(); i = next++) {
      const std::size_t k = to_read[i];
      util::Md5 md5;
      if (!HashSpan(fd.get(), extents, piece_first(k), piece_end(k), buffer, zeros, md5, read_here)) {
        failed = true;
        break;
      }
      matches[i] = util::DigestToHex(md5.Final()) == piece_digests[k] ? 1 : 0;
    }
    bytes_read += read_here;
  };
  std::thread helper;
  // A helper is started only when there are at least two pieces to share.
  if (to_read.size() >= 2 && kHashingThreads > 1) {
    helper = std::thread([&] {
      ::pthread_setname_np(::pthread_self(), "piece-rehash");
      hash_pieces();
    });
  }
  // The calling thread hashes too, so a single piece needs no thread.
  hash_pieces();
  // The join must come before matches and bytes_read are read.
  if (helper.joinable()) helper.join();
  // A failure or cancel discards all partial results, including the hole decisions.
  if (failed || cancelled()) return std::nullopt;
  // matches is indexed like to_read, so each result maps back to its piece number.
  for (std::size_t i = 0; i < to_read.size(); ++i) kept.present[to_read[i]] = matches[i] != 0;
  kept.bytes_read = bytes_read;
  return kept;
}

}  // namespace download
