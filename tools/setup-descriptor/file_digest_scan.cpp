/*
 * Reads the file once, one piece-sized chunk at a time. Each chunk is fed to the running
 * whole-file MD5 and also hashed on its own as one piece. The unique_ptr with FileCloser closes
 * the file on every return path.
 */
#include "tools/setup-descriptor/file_digest_scan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "download/download_types.h"
#include "util/md5.h"

namespace tools {
namespace {

// unique_ptr calls its deleter only on a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<FileDigests> ScanFileDigests(const std::string& path, std::string* error) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    if (error != nullptr) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  FileDigests digests;
  util::Md5 whole;
  // One piece per read: each piece's digest and the whole digest see the same bytes once.
  std::vector<unsigned char> piece(static_cast<std::size_t>(download::kPieceSize));
  while (true) {
    const std::size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
    // The error is checked before got is used, so a chunk read alongside an error is thrown away
    // rather than counted.
    if (std::ferror(file.get())) {
      if (error != nullptr) *error = path + ": read error";
      return std::nullopt;
    }
    // A size that is an exact multiple of the piece length ends here. Example: a 1 MiB file gives
    // one piece, then a read of 0, and no empty piece is added.
    if (got == 0) break;
    whole.Update(piece.data(), got);
    digests.pieces.push_back(util::Md5Hex(piece.data(), got));
    digests.size += got;
    // A short read means the end of the file, so no further read is needed. Example: 2098152 bytes
    // give reads of 1048576, 1048576 and 1000, which is three pieces.
    if (got < piece.size()) break;
  }
  // For an empty file the loop adds nothing, so size is 0, pieces is empty and whole is the digest
  // of no bytes.
  digests.whole = util::DigestToHex(whole.Final());
  return digests;
}

}  // namespace tools
