/*
 * Tracks one output file per piece: bytes counted, digest and filling generation, all sized by
 * Reset. Written spreads each write over the pieces it touches and queues a piece the moment it
 * becomes exactly full. TakeFull hands queued pieces out with their current filling, and
 * StoreDigest keeps a digest only if Rearm has not bumped that filling since. A write outside the
 * file or an overfilled piece clears trusted_ until the next Reset.
 */
#include "download/piece_ledger.h"

#include <algorithm>

#include "download/download_types.h"

namespace download {

void PieceLedger::Reset(std::uint64_t file_size) {
  file_size_ = file_size;
  // Rounded-up division: 2 × kPieceSize + 1 bytes makes 3 pieces.
  const auto pieces = static_cast<std::size_t>((file_size + kPieceSize - 1) / kPieceSize);
  filled_.assign(pieces, 0);
  digests_.assign(pieces, std::string());
  fillings_.assign(pieces, 0);
  full_.clear();
  trusted_ = true;
}

std::uint64_t PieceLedger::PieceLength(std::size_t piece) const {
  const std::uint64_t first = static_cast<std::uint64_t>(piece) * kPieceSize;
  // Only the last piece can be short: with file_size = 2 × kPieceSize + 100, piece 2 holds 100
  // bytes.
  return std::min<std::uint64_t>(kPieceSize, file_size_ - first);
}

std::size_t PieceLedger::Written(std::int64_t offset, std::uint64_t length) {
  // A write outside the file cannot be matched to pieces, so nothing is counted and trust is lost.
  if (offset < 0 || static_cast<std::uint64_t>(offset) + length > file_size_) {
    trusted_ = false;
    return 0;
  }
  std::size_t became_full = 0;
  auto at = static_cast<std::uint64_t>(offset);
  const std::uint64_t end = at + length;
  while (at < end) {
    const auto piece = static_cast<std::size_t>(at / kPieceSize);
    const std::uint64_t piece_end = static_cast<std::uint64_t>(piece) * kPieceSize + PieceLength(piece);
    // A write spanning a boundary is split: 30 bytes at kPieceSize − 10 put 10 into piece 0 and 20
    // into piece 1.
    const std::uint64_t part = std::min(end, piece_end) - at;
    const std::uint64_t before = filled_[piece];
    filled_[piece] += part;
    if (filled_[piece] > PieceLength(piece)) {
      trusted_ = false;
    } else if (before < PieceLength(piece) && filled_[piece] == PieceLength(piece)) {
      full_.push_back(piece);
      ++became_full;
    }
    at += part;
  }
  return became_full;
}

std::optional<PieceLedger::FullPiece> PieceLedger::TakeFull() {
  if (full_.empty()) return std::nullopt;
  const std::size_t piece = full_.front();
  full_.pop_front();
  return Current(piece);
}

PieceLedger::FullPiece PieceLedger::Current(std::size_t piece) const {
  // An index past the ledger reports filling 0.
  return {piece, piece < fillings_.size() ? fillings_[piece] : 0};
}

std::uint64_t PieceLedger::Rearm(std::size_t piece) {
  if (piece >= filled_.size()) return 0;
  const std::uint64_t emptied = filled_[piece];
  filled_[piece] = 0;
  digests_[piece].clear();
  ++fillings_[piece];
  // A pending hand-out of the old bytes is dropped, and the bumped filling makes StoreDigest
  // refuse a digest of them already in flight.
  full_.erase(std::remove(full_.begin(), full_.end(), piece), full_.end());
  return emptied;
}

void PieceLedger::StoreDigest(const FullPiece& full, std::string digest) {
  // A filling that has changed means the piece was rearmed after hand-out, so the digest describes
  // bytes since replaced.
  if (full.piece >= digests_.size() || fillings_[full.piece] != full.filling) return;
  digests_[full.piece] = std::move(digest);
}

bool PieceLedger::AllFull() const {
  for (std::size_t piece = 0; piece < filled_.size(); ++piece) {
    if (filled_[piece] != PieceLength(piece)) return false;
  }
  return true;
}

std::vector<std::size_t> PieceLedger::FullWithoutDigest() const {
  std::vector<std::size_t> pieces;
  for (std::size_t piece = 0; piece < filled_.size(); ++piece) {
    // Includes pieces still queued in full_ as well as those handed out whose digest has not been
    // stored.
    if (filled_[piece] == PieceLength(piece) && digests_[piece].empty()) pieces.push_back(piece);
  }
  return pieces;
}

}  // namespace download
