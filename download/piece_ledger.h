// PieceLedger: which 1 MiB pieces of the output file the transfers have filled, so the pieces
// can be hashed while the download still runs instead of in one pass over the whole file at
// its end. It counts the bytes written into each piece, hands out every piece that became full
// once, and keeps the digests found for them.
//
// A piece that receives more bytes than it holds was written twice (two ranges overlapped): its
// early digest may not describe the file any more, so the ledger stops vouching for the
// download (Trusted() turns false) and the verification reads the file as a whole instead. A
// damaged piece that is fetched again is emptied first (Rearm) and fills up like a new one; a
// digest read from the piece before it was emptied is refused, as it describes the old bytes.
//
// Not thread-safe: the downloader uses it under the download lock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace download {

class PieceLedger {
 public:
  // A new download of file_size bytes: nothing written, nothing hashed.
  void Reset(std::uint64_t file_size);

  // length bytes were written at offset; how many pieces became full by it.
  std::size_t Written(std::int64_t offset, std::uint64_t length);

  // A full piece handed out for hashing, and which filling of it the digest will describe.
  struct FullPiece {
    std::size_t piece = 0;
    std::uint64_t filling = 0;
  };

  // The next piece that became full and was not handed out yet.
  std::optional<FullPiece> TakeFull();
  // The piece as it is now, for hashing it at once.
  FullPiece Current(std::size_t piece) const;

  // Keeps the digest unless the piece was emptied for a repair since it was handed out.
  void StoreDigest(const FullPiece& full, std::string digest);

  // The piece is about to be fetched again (a repair): it counts as empty and unhashed, so the
  // repair's bytes fill it once more instead of overfilling it. The bytes it had counted, which
  // the download's byte count gives back.
  std::uint64_t Rearm(std::size_t piece);

  bool Trusted() const { return trusted_; }
  std::size_t PieceCount() const { return filled_.size(); }
  bool AllFull() const;
  // Full pieces without a digest yet (handed out and still being hashed, or never handed out).
  std::vector<std::size_t> FullWithoutDigest() const;
  // Empty for a piece not hashed yet.
  const std::vector<std::string>& Digests() const { return digests_; }

 private:
  std::uint64_t PieceLength(std::size_t piece) const;

  std::uint64_t file_size_ = 0;
  std::vector<std::uint64_t> filled_;
  std::vector<std::string> digests_;
  std::vector<std::uint64_t> fillings_;  // per piece: how often it was emptied for a repair
  std::deque<std::size_t> full_;
  bool trusted_ = true;
};

}  // namespace download
