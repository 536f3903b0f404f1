// Resuming a download that ended early: a failure the user answers with "Try Again", a Stop, a
// setup that was killed or a machine that lost power. The bytes stay in the output file itself;
// beside it, "<output>.resume" records which descriptor they belong to (size, whole-file digest
// and a digest of the piece digests). A new download of the same descriptor to the same output
// keeps every 1 MiB piece whose bytes on disk still match the descriptor's digest and fetches
// only the rest. Nothing is taken on trust: the record only says whose file it is, the pieces
// are hashed again from the disk, so bytes that never reached it (a power cut) or changed
// since are simply fetched again. An output without a record, or with the record of another
// descriptor, is discarded as before.
//
// The record is written (and synced) before the first byte goes into the output and removed
// only once the file has been verified, so an output with its bytes half there always has its
// record beside it; a verified file is recognised by its whole-file digest, never by the
// record.
//
// Free functions, called by the descriptor thread (opening) and by whichever thread concludes
// the download (removing the record); each touches only the files it is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "download/download_types.h"
#include "download/range_table.h"

namespace download {

// "<output>.resume".
std::string ResumeRecordPath(const std::string& output);

// The record's text for a descriptor (what ReadsAsRecordOf compares).
std::string ResumeRecordText(const DownloadInfo& info);

// Opens PATH for writing as "wb" does (emptied when EMPTY_IT, else kept), but readable by
// everyone and writable by its owner only (0644, the umask permitting) and never inherited by a
// program the setup starts. errno tells why it failed.
std::FILE* OpenOutputStream(const std::string& path, bool empty_it);

struct OpenedOutput {
  std::FILE* file = nullptr;  // close-on-exec, 0644 (the umask permitting); null on failure
  int error = 0;              // errno of the failed open
  // Per piece of the descriptor: the bytes on disk match its digest (empty: nothing kept).
  std::vector<bool> present;
  std::uint64_t present_bytes = 0;
};

// Opens info.path for the download of info. With a record of this descriptor beside it and no
// more bytes than the descriptor's size, the file is kept and its pieces hashed again (a
// cancel during the hashing returns no file, error ECANCELED, and leaves both files as they
// were); otherwise it is emptied. Either way the record of info is in place, synced, before
// this returns a file.
// early: a hashing of the output started before (beside the mirror check); its answer is used
// when it still describes the file, else the pieces are hashed here.
class ResumeRehash;
OpenedOutput OpenOutputForResume(const DownloadInfo& info, const std::atomic<bool>& cancelled,
                                 ResumeRehash* early = nullptr);

// After a verified file (or one found complete already): the record goes.
void RemoveResumeRecord(const std::string& output);

// The first ranges of a download that keeps the pieces marked present: the missing pieces are
// cut into url_count × threads_per_url ranges (mirrors in turn), each range within one run of
// missing pieces, the runs shared out by their size. With more runs than ranges, the runs
// separated by the fewest present pieces are joined and those pieces are fetched again (they
// are unmarked in present), so a download never starts more ranges than it would afresh.
// Nothing present: exactly CutRanges.
std::vector<RangeCut> CutMissingRanges(std::uint64_t file_size, std::size_t url_count, std::int32_t threads_per_url,
                                       std::vector<bool>& present);

}  // namespace download
