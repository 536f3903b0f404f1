// ProgressMeter: the one-line progress display of setup-download on a terminal, for example
//
//    42% [###########...............]  98.3 MB/s  112.7/268.4 MB  0:01 left
//
// The speed is measured over the last few seconds of samples, so it follows the download
// rather than averaging its whole life; the time left is the bytes left at that speed. Before
// the first block arrives the line says the mirrors are being checked.
//
// Used by one thread (setup-download's main thread).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace tools {

class ProgressMeter {
 public:
  void Sample(double seconds, std::uint64_t bytes);
  // The line for a terminal of this many columns (never longer), without "\r" or "\n".
  std::string Line(std::uint64_t bytes, std::uint64_t size, double seconds, int columns) const;
  // Bytes per second over the sampled window; 0 until two samples lie apart.
  double Speed() const;

 private:
  std::deque<std::pair<double, std::uint64_t>> samples_;
};

// "1.5 MB", "812 kB", "17 B" (decimal units, as download speeds are usually given).
std::string FormatBytes(double bytes);

}  // namespace tools
