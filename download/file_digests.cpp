/*
 * Computes MD5 hex digests of a file read in 64 KiB blocks: over the whole file, for each piece in
 * order, or for one piece after a seek. HashOnePiece is shared by the two piece functions. It
 * stops at a short read, and each caller checks ferror afterwards to tell a read error from the
 * end of the file. The File handle closes the stream on every return path, including the early
 * nullopt ones.
 */
#include "download/file_digests.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "download/download_types.h"
#include "util/md5.h"

namespace download {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Close-on-exec: a program the setup starts never inherits the file.
File OpenForReading(const std::string& path) { return File(std::fopen(path.c_str(), "rbe")); }

// Feeds up to one piece from the file's position into md5; the bytes it read (fewer at the end
// of the file or on a read error, which the caller tells apart with ferror).
std::size_t HashOnePiece(std::FILE* file, std::vector<unsigned char>& buffer, util::Md5& md5) {
  std::size_t piece_bytes = 0;
  while (piece_bytes < static_cast<std::size_t>(kPieceSize)) {
    // Caps each read at what is left of the piece, so a read never runs into the next piece. With
    // 64 KiB reads and 1 MiB pieces, a full piece takes 16 reads.
    const std::size_t want = std::min(buffer.size(), static_cast<std::size_t>(kPieceSize) - piece_bytes);
    const std::size_t got = std::fread(buffer.data(), 1, want, file);
    md5.Update(buffer.data(), got);
    piece_bytes += got;
    if (got < want) break;
  }
  return piece_bytes;
}

}  // namespace

std::optional<std::string> WholeFileDigest(const std::string& path) {
  File file = OpenForReading(path);
  if (!file) return std::nullopt;
  util::Md5 md5;
  std::vector<unsigned char> buffer(kReadSize);
  while (true) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    md5.Update(buffer.data(), got);
    // A short read ends the loop. An empty file gives one read of 0 bytes and the digest of empty
    // input.
    if (got < buffer.size()) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return util::DigestToHex(md5.Final());
}

std::optional<std::vector<std::string>> PieceDigests(const std::string& path) {
  File file = OpenForReading(path);
  if (!file) return std::nullopt;
  std::vector<std::string> digests;
  std::vector<unsigned char> buffer(kReadSize);
  while (true) {
    util::Md5 md5;
    const std::size_t piece_bytes = HashOnePiece(file.get(), buffer, md5);
    if (std::ferror(file.get())) return std::nullopt;
    // Zero bytes means the file ended exactly on a piece boundary, or was empty, so no digest of
    // an empty piece is added.
    if (piece_bytes == 0) break;
    digests.push_back(util::DigestToHex(md5.Final()));
    // Only the last piece can be short, so nothing follows it.
    if (piece_bytes < static_cast<std::size_t>(kPieceSize)) break;
  }
  return digests;
}

std::optional<std::string> PieceDigestAt(const std::string& path, std::size_t piece) {
  File file = OpenForReading(path);
  if (!file) return std::nullopt;
  if (std::fseek(file.get(), static_cast<long>(piece * static_cast<std::size_t>(kPieceSize)), SEEK_SET) != 0) {
    return std::nullopt;
  }
  util::Md5 md5;
  std::vector<unsigned char> buffer(kReadSize);
  // The byte count is not needed here: a short final piece is hashed as far as the file goes.
  HashOnePiece(file.get(), buffer, md5);
  if (std::ferror(file.get())) return std::nullopt;
  return util::DigestToHex(md5.Final());
}

}  // namespace download
