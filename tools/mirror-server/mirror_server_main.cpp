// mirror-server: serves a folder like the product's download mirrors, on one or more loopback
// listeners, each with its own faults. See the README section "The mirror server".
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/maker-services/test_pki.h"
#include "tools/mirror-server/mirror_server.h"

namespace {

// Set by OnSignal and polled by main's loop. Once the loop sees it, main writes the byte count a
// last time and stops the server.
std::atomic<bool> g_stop{false};

// The handler only stores the flag; writing the last count and stopping the listeners happen back
// in main after the loop notices it.
void OnSignal(int) { g_stop = true; }

// Options marked "(anywhere)" and the HTTPS ones apply to the whole program; every other option
// changes the most recent --listen. Fail prints this after its message, and --help prints it
// alone.
const char kUsage[] =
    "usage: mirror-server --root DIR --listen ADDRESS:PORT [listener options] [--listen ...]\n"
    "  --listen ADDRESS:PORT  a new listener on a loopback address (port 0: a free port)\n"
    "listener options (apply to the listener named before them):\n"
    "  --flag TEXT            the /flag.php answer (default \"1\\n\")\n"
    "  --refuse               refuse connections\n"
    "  --stall-after BYTES    stop sending after BYTES of each answer\n"
    "  --drop-after BYTES     close the connection after BYTES of each answer\n"
    "  --rate BYTES           send each answer at BYTES per second\n"
    "  --total-rate BYTES     send all answers of the listener together at BYTES per second\n"
    "  --corrupt FIRST-LAST   invert the file's bytes FIRST to LAST\n"
    "  --ignore-range         answer 200 with the whole file to Range requests\n"
    "  --length N             report N as the length of header-only answers (-1: none)\n"
    "  --status CODE          answer every file request with CODE\n"
    "  --status-spares-head   with --status: header-only requests are answered normally\n"
    "  --round-trip MS        a mirror MS milliseconds away: each answer waits MS, the first\n"
    "                         on a connection also the handshakes' round trips\n"
    "  --handshake-trips N    round trips of a new connection's handshakes (default 1, TCP's;\n"
    "                         2: TCP and TLS 1.3)\n"
    "  --bytes-file PATH      (anywhere) keep the body bytes sent by all listeners so far in PATH\n"
    "  --request-log PATH     (anywhere) append a line per request: steady clock ms when its\n"
    "                         answer leaves, listener, method, path\n"
    "HTTPS (anywhere; for every listener):\n"
    "  --tls-cert FILE --tls-key FILE  serve HTTPS with this certificate and private key (PEM)\n"
    "  --tls-pki DIR          serve HTTPS with a certificate for every listener's address from a new\n"
    "                         authority made in DIR (ca.pem: what clients trust; printed as \"ca: ...\")\n";

// Exits with status 2, so a usage error is told apart from a failure to bind or to make
// certificates (status 1). Being [[noreturn]] lets Number and the parsing lambdas end on it
// without returning a value.
[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "mirror-server: " << message << "\n" << kUsage;
  std::exit(2);
}

// Takes only text that std::stoull reads to its end. For "4096", used is 4, which equals the size,
// so 4096 comes back. For "12k", used is 2 and the call falls through to Fail.
std::uint64_t Number(const std::string& text, const char* option) {
  try {
    std::size_t used = 0;
    const unsigned long long value = std::stoull(text, &used);
    if (used == text.size()) return value;
  } catch (...) {
  }
  // Reached both when std::stoull throws (no digits, out of range) and when characters are left
  // over after the number.
  Fail(std::string("not a number for ") + option + ": " + text);
}

}  // namespace

// Parses the command line into one ListenerOptions per --listen and gives every listener the same
// certificate and key. It then starts the listeners, prints their origins, and waits for SIGINT or
// SIGTERM while keeping the byte count file up to date.
int main(int argc, char** argv) {
  std::string root;
  std::string bytes_file;
  std::string tls_cert;
  std::string tls_key;
  std::string tls_pki;
  std::string request_log;
  std::vector<tools::ListenerOptions> listeners;
  // A listener option changes the last listener named. Before any --listen it fails instead of
  // creating a listener of its own.
  auto current = [&](const char* option) -> tools::ListenerOptions& {
    if (listeners.empty()) Fail(std::string(option) + " before any --listen");
    return listeners.back();
  };
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Consumes the next argument by advancing i, so the for loop does not read the value again as
    // an option. An option given last on the line fails here.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value for " + option);
      return argv[++i];
    };
    if (option == "--root") {
      root = value();
    } else if (option == "--listen") {
      const std::string text = value();
      const auto colon = text.rfind(':');
      if (colon == std::string::npos) Fail("--listen needs ADDRESS:PORT");
      tools::ListenerOptions options;
      options.address = text.substr(0, colon);
      // Only a prefix check: the address must begin with "127."; the rest of it is left to the
      // bind.
      if (options.address.rfind("127.", 0) != 0) Fail("listeners are for loopback addresses (127.0.0.0/8) only");
      options.port = static_cast<int>(Number(text.substr(colon + 1), "--listen"));
      listeners.push_back(options);
    } else if (option == "--flag") {
      current("--flag").flag_answer = value();
    } else if (option == "--refuse") {
      current("--refuse").faults.refuse_connections = true;
    } else if (option == "--stall-after") {
      current("--stall-after").faults.stall_after = Number(value(), "--stall-after");
    } else if (option == "--drop-after") {
      current("--drop-after").faults.drop_after = Number(value(), "--drop-after");
    } else if (option == "--rate") {
      current("--rate").faults.rate = Number(value(), "--rate");
    } else if (option == "--total-rate") {
      current("--total-rate").faults.total_rate = Number(value(), "--total-rate");
    } else if (option == "--corrupt") {
      const std::string text = value();
      // Splits at the first dash, so "1500-1509" inverts the file offsets 1500 to 1509, both
      // included.
      const auto dash = text.find('-');
      if (dash == std::string::npos) Fail("--corrupt needs FIRST-LAST");
      current("--corrupt").faults.corrupt =
          std::make_pair(Number(text.substr(0, dash), "--corrupt"), Number(text.substr(dash + 1), "--corrupt"));
    } else if (option == "--ignore-range") {
      current("--ignore-range").faults.ignore_range = true;
    } else if (option == "--length") {
      const std::string text = value();
      // Only the exact text "-1" becomes a negative length, which makes header-only answers carry
      // no Content-Length. Any other text goes through Number.
      current("--length").faults.reported_length =
          text == "-1" ? -1 : static_cast<std::int64_t>(Number(text, "--length"));
    } else if (option == "--status") {
      current("--status").faults.status = static_cast<int>(Number(value(), "--status"));
    } else if (option == "--status-spares-head") {
      current("--status-spares-head").faults.status_spares_head = true;
    } else if (option == "--round-trip") {
      current("--round-trip").faults.round_trip_ms = static_cast<std::uint32_t>(Number(value(), "--round-trip"));
    } else if (option == "--handshake-trips") {
      current("--handshake-trips").faults.handshake_round_trips =
          static_cast<std::uint32_t>(Number(value(), "--handshake-trips"));
    } else if (option == "--bytes-file") {
      // Options that apply to the whole program are kept in locals and used only after parsing, so
      // where they stand on the command line does not matter.
      bytes_file = value();
    } else if (option == "--tls-cert") {
      tls_cert = value();
    } else if (option == "--tls-key") {
      tls_key = value();
    } else if (option == "--tls-pki") {
      tls_pki = value();
    } else if (option == "--request-log") {
      request_log = value();
    } else if (option == "--help" || option == "-h") {
      // Prints the usage to standard output and exits 0 at once, ignoring any options that follow.
      std::cout << kUsage;
      return 0;
    } else {
      Fail("unknown option " + option);
    }
  }
  if (root.empty()) Fail("--root is required");
  if (listeners.empty()) Fail("at least one --listen is required");
  // A certificate without its key, or a key without its certificate, would reach StartListening
  // half set.
  if (tls_cert.empty() != tls_key.empty()) Fail("--tls-cert and --tls-key go together");
  if (!tls_pki.empty() && !tls_cert.empty()) Fail("--tls-pki makes its own certificate: no --tls-cert with it");
  if (!tls_pki.empty()) {
    std::vector<std::string> addresses;
    for (const auto& options : listeners) {
      // Keeps each address once, in first-seen order, so a certificate made for several listeners
      // on one address names that address a single time.
      if (std::find(addresses.begin(), addresses.end(), options.address) == addresses.end()) {
        addresses.push_back(options.address);
      }
    }
    std::error_code ignored;
    // Errors are ignored here because MakeTestPki reports its own failure just below.
    std::filesystem::create_directories(tls_pki, ignored);
    const auto pki = maker_services::MakeTestPki(tls_pki, "Mirror server test CA", addresses);
    if (!pki) {
      std::cerr << "mirror-server: cannot make an authority and a certificate in " << tls_pki << "\n";
      return 1;
    }
    tls_cert = pki->server_cert_file;
    tls_key = pki->server_key_file;
    // Printed first, before any "mirror" line, so a script can learn which authority file its
    // clients must trust.
    std::cout << "ca: " << pki->ca_cert_file << std::endl;
  }
  // Every listener gets the same pair; when both are empty, every listener speaks plain HTTP.
  for (auto& options : listeners) {
    options.tls_cert_file = tls_cert;
    options.tls_key_file = tls_key;
  }

  tools::MirrorServer server(root);
  try {
    // Must come before the first AddListener, because a listener takes its log pointer when it is
    // created.
    if (!request_log.empty()) server.LogRequestsTo(request_log);
    for (const auto& options : listeners) {
      const std::size_t index = server.AddListener(options);
      // Printed after the bind, so a listener asked for on port 0 shows the port it actually got.
      std::cout << "mirror " << index << ": " << server.Origin(index)
                << (options.faults.refuse_connections ? " (refusing connections)" : "") << std::endl;
    }
  } catch (const std::exception& error) {
    // Bind failures and a certificate that its key does not match end here, with status 1.
    std::cerr << error.what() << "\n";
    return 1;
  }
  // The handlers are set only once every listener is up and printed.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // The benchmarks read how much a download fetched; written through a temporary file renamed
  // over it, so a reader never sees half a number.
  auto keep_bytes = [&] {
    // Without --bytes-file the loop still runs, but it only sleeps.
    if (bytes_file.empty()) return;
    std::uint64_t sent = 0;
    for (std::size_t i = 0; i < server.ListenerCount(); ++i) sent += server.BytesSent(i);
    // The rename replaces the old file in one step; if fopen fails, the file keeps its previous
    // number.
    const std::string temporary = bytes_file + ".tmp";
    if (std::FILE* out = std::fopen(temporary.c_str(), "w")) {
      std::fprintf(out, "%llu\n", static_cast<unsigned long long>(sent));
      std::fclose(out);
      std::rename(temporary.c_str(), bytes_file.c_str());
    }
  };
  // Polls every 50 ms, so the file's count lags the listeners by about that much at most.
  while (!g_stop) {
    keep_bytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One more write after the signal, so the last count a reader finds was taken after the stop
  // request rather than up to 50 ms before it.
  keep_bytes();
  server.Stop();
  return 0;
}
