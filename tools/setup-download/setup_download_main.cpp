// setup-download: downloads the file of a descriptor with the setup's download engine, the way
// the setup's download phase does, and reports the outcome (see download_options.h and the
// README section "Downloading from the command line").
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/log.h"
#include "download/download_types.h"
#include "platform/terminal.h"
#include "tools/setup-download/download_options.h"
#include "tools/setup-download/download_phase.h"
#include "tools/setup-download/progress_meter.h"

namespace {

// 0 also covers --help; 2 covers usage errors and an unreadable descriptor.
constexpr int kExitVerified = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// A descriptor of 15 URLs and 2048 digests is about 100 KB; anything far larger is no descriptor.
constexpr std::size_t kMaxDescriptorBytes = 16 * 1024 * 1024;

// A sig_atomic_t flag is the only thing the signal handler writes, and the poll loop reads it each
// tick through observer.interrupted.
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

// Reads the descriptor from the path, or from standard input for "-". Returns false when the file
// cannot be opened, when it exceeds the size limit, or on a read error.
bool ReadDescriptor(const std::string& path, std::string& text) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path != "-") {
    file.open(path, std::ios::binary);
    if (!file) return false;
    in = &file;
  }
  char buffer[65536];
  // A read that hits end of file fails but still leaves its partial count in gcount, so the last
  // short chunk is appended before the loop ends.
  while (in->read(buffer, sizeof(buffer)) || in->gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in->gcount()));
    // Checked after each append, so reading stops within one 64 KB chunk past the limit; a text of
    // exactly the limit passes.
    if (text.size() > kMaxDescriptorBytes) return false;
  }
  // End of file sets only eofbit and failbit, so a normal end returns true; only badbit, a real
  // I/O error, fails.
  return !in->bad();
}

// Goes to standard error, so it never mixes with the JSON output.
void PrintSummary(const tools::DownloadReport& report) {
  if (report.status == download::kStatusSucceeded) {
    std::cerr << "setup-download: " << report.destination
              << (report.already_present ? " was already there with the right digest" : " downloaded and verified")
              << " (" << report.file_size << " bytes, " << report.seconds << " s)\n";
    return;
  }
  std::cerr << "setup-download: " << (report.interrupted ? "interrupted" : "failed") << ": status " << report.status
            << ", error " << report.error_name << " (" << report.error << ")";
  if (!report.failed_url.empty()) std::cerr << ", failed URL " << report.failed_url;
  if (report.last_curl_error != 0) std::cerr << ", transfer error " << report.last_curl_error;
  std::cerr << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = tools::ParseDownloadOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    // The parse error comes first, then the usage text, both on standard error, and the program
    // exits with 2.
    std::cerr << "setup-download: " << parsed.error << "\n" << tools::kSetupDownloadUsage;
    return kExitUsage;
  }
  const tools::DownloadOptions& options = *parsed.options;
  // Handled before the descriptor is read, so --help works even when the descriptor file does not
  // exist.
  if (options.help) {
    std::cout << tools::kSetupDownloadUsage;
    return kExitVerified;
  }
  std::string descriptor;
  if (!ReadDescriptor(options.descriptor, descriptor)) {
    std::cerr << "setup-download: cannot read the descriptor " << options.descriptor << "\n";
    return kExitUsage;
  }
  if (options.log) core::ILog::Instance().Init(core::WidenAnsi(*options.log));
  // The engine's report queries print their sums to standard output; the JSON report must be
  // the only thing there.
  std::FILE* json_out = stdout;
  if (options.json) {
    // If the call returns null, the JSON still goes to the original standard output.
    if (std::FILE* moved = platform::MoveStandardOutputToError()) json_out = moved;
  }

  // The handlers only set the flag. The download loop notices it within about one tick, and the
  // report then says interrupted.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  // The progress line is drawn only when standard error is a terminal and --quiet is not set, so
  // redirected output never gets the line.
  const bool show_progress = !options.quiet && platform::IsTerminal(platform::StandardStream::kError);
  tools::ProgressMeter meter;
  tools::PhaseObserver observer;
  observer.interrupted = [] { return g_interrupted != 0; };
  if (show_progress) {
    // Captures meter by reference; this is sound because on_tick runs on this thread inside
    // RunDownloadPhase.
    observer.on_tick = [&meter](const tools::PhaseProgress& progress) {
      meter.Sample(progress.seconds, progress.bytes_written);
      // Asked on every tick, so resizing the terminal takes effect on the next line.
      const int columns = platform::TerminalColumns(platform::StandardStream::kError);
      // "\r" returns to the start of the line and "\x1b[K" erases to its end, so a shorter line
      // leaves no leftover characters.
      std::cerr << "\r" << meter.Line(progress.bytes_written, progress.file_size, progress.seconds, columns) << "\x1b[K"
                << std::flush;
    };
  }
  const tools::DownloadReport report = tools::RunDownloadPhase(descriptor, options.output, observer);
  // Clears the progress line so that the summary starts on a clean line.
  if (show_progress) std::cerr << "\r\x1b[K" << std::flush;
  if (!options.quiet) PrintSummary(report);
  if (options.json) {
    const std::string json = tools::DownloadReportJson(report);
    std::fwrite(json.data(), 1, json.size(), json_out);
    std::fflush(json_out);
  }
  // Exits 0 only when the download succeeded and was not interrupted.
  return report.status == download::kStatusSucceeded && !report.interrupted ? kExitVerified : kExitFailed;
}
