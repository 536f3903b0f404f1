// The mirror check: which of the descriptor's mirrors are usable and in which order.
//
// Each mirror is pinged, asked for the file's length and for its capacity; the usable ones
// are ranked by round-trip time and at most five kept. One content-network (CDN) URL is set
// aside as the reserve: it joins the list only when at most two ordinary mirrors passed, and
// is the only source (with five ranges) when none did.
//
// RankMirrors runs on the downloader's descriptor thread before any transfer; the probes are
// the downloader's own requests, or fakes in tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "download/download_types.h"

namespace download {

struct MirrorProbes {
  std::function<bool()> cancelled;
  // True with the round trip in milliseconds when the mirror answers an echo.
  std::function<bool(const std::string& url, std::int32_t& ping_time)> is_reachable;
  // The length the mirror reports for the file, -1 when it reports none.
  std::function<std::int64_t(const std::string& url)> file_length;
  // The mirror's answer whether it has spare capacity.
  std::function<bool(const std::string& url)> network_not_full;
  // Receives every row as soon as it is examined (so a cancel keeps the rows seen so far).
  std::function<void(const UrlCfg& row)> examined;
};

struct MirrorChoice {
  std::vector<UrlCfg> used;  // in download order
  bool cdn_known = false;
  UrlCfg cdn;
};

// S_OK with at least one used mirror, E_FAIL with none, E_ABORT when cancelled. Updates the
// rows of info with what was found and sets its threads per URL to 5 when only the CDN mirror
// is left.
HRESULT RankMirrors(DownloadInfo& info, const MirrorProbes& probes, MirrorChoice& choice);

}  // namespace download
