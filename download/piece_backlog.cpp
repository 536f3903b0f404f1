/*
 * Hashes the listed pieces of one file on the calling thread and, when there are two or more, on
 * one helper thread as well. Both threads draw indexes from a shared atomic counter.
 */
#include "download/piece_backlog.h"

#include <pthread.h>

#include <atomic>
#include <thread>

#include "download/file_digests.h"

namespace download {

std::vector<std::optional<std::string>> HashPieceBacklog(const std::string& path,
                                                         const std::vector<std::size_t>& pieces) {
  std::vector<std::optional<std::string>> digests(pieces.size());
  std::atomic<std::size_t> next{0};
  auto hash = [&] {
    // Each next++ hands an index to exactly one thread, so each piece is hashed once and written
    // to its own slot; the join before returning makes every slot visible to the caller.
    for (std::size_t i = next++; i < pieces.size(); i = next++) digests[i] = PieceDigestAt(path, pieces[i]);
  };
  std::thread helper;
  if (pieces.size() >= 2) {
    helper = std::thread([&] {
      ::pthread_setname_np(::pthread_self(), "piece-backlog");
      hash();
    });
  }
  hash();
  if (helper.joinable()) helper.join();
  return digests;
}

}  // namespace download
