// maker-services: the maker's statistics endpoint and user-profile service on loopback over
// HTTPS, for demonstrations and manual tests of the setup's telemetry.
//
//   maker-services --store DIR [--port N] [--tls DIR] [--profile FILE] [--answer KIND]
//                  [--answer-delay-ms N] [--web-port N]
//
// Without --tls it makes a certificate authority and a server certificate in DIR/tls and
// prints the authority's file: point the setup at it with SSL_CERT_FILE. Every received
// document is written to DIR. --profile names a JSON file with the profile's "data" object.
// --answer is delivered (default), res-number, res-false, plain or not-json;
// --answer-delay-ms answers each statistics post only after N milliseconds. --web-port serves
// the web pages over plain HTTP as well, on port N of 127.0.0.1 (0: a free one), for a browser
// that does not trust the services' own authority. Runs until
// interrupted (Ctrl+C) or terminated.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tools/maker-services/maker_services.h"
#include "tools/maker-services/test_pki.h"

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnSignal(int) { g_stop.store(true); }

int Usage() {
  std::fprintf(stderr,
               "usage: maker-services --store DIR [--port N] [--tls DIR] [--profile FILE] "
               "[--answer delivered|res-number|res-false|plain|not-json] [--answer-delay-ms N] [--web-port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string store;
  std::string tls;
  std::string profile;
  std::string answer = "delivered";
  int port = 0;
  long answer_delay_ms = 0;
  int web_port = -1;  // no plain-HTTP listener
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--store") {
      store = value;
    } else if (arg == "--port") {
      port = std::atoi(value.c_str());
    } else if (arg == "--tls") {
      tls = value;
    } else if (arg == "--profile") {
      profile = value;
    } else if (arg == "--answer") {
      answer = value;
    } else if (arg == "--web-port") {
      web_port = std::atoi(value.c_str());
      if (web_port < 0 || web_port > 65535) return Usage();
    } else if (arg == "--answer-delay-ms") {
      answer_delay_ms = std::atol(value.c_str());
      if (answer_delay_ms < 0) return Usage();
    } else {
      return Usage();
    }
  }
  if (store.empty()) return Usage();

  maker_services::MakerServicesOptions options;
  options.store_folder = store;
  if (tls.empty()) {
    tls = store + "/tls";
    std::error_code ec;
    std::filesystem::create_directories(tls, ec);
    const auto pki = maker_services::MakeTestPki(tls);
    if (!pki) {
      std::fprintf(stderr, "maker-services: cannot make certificates in %s\n", tls.c_str());
      return 1;
    }
  }
  options.cert_file = tls + "/server.pem";
  options.key_file = tls + "/server-key.pem";

  maker_services::MakerServices services(options);
  if (answer == "res-number") {
    services.SetStatisticsAnswer(maker_services::StatisticsAnswer::kResNumber);
  } else if (answer == "res-false") {
    services.SetStatisticsAnswer(maker_services::StatisticsAnswer::kResFalse);
  } else if (answer == "plain") {
    services.SetStatisticsAnswer(maker_services::StatisticsAnswer::kPlainDelivered);
  } else if (answer == "not-json") {
    services.SetStatisticsAnswer(maker_services::StatisticsAnswer::kNotJson);
  } else if (answer != "delivered") {
    return Usage();
  }
  services.SetStatisticsDelay(std::chrono::milliseconds(answer_delay_ms));
  if (!profile.empty()) {
    std::ifstream in(profile);
    if (!in) {
      std::fprintf(stderr, "maker-services: cannot read %s\n", profile.c_str());
      return 1;
    }
    services.SetProfile(0, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  }
  if (!services.Start("127.0.0.1", port)) {
    std::fprintf(stderr, "maker-services: cannot listen on 127.0.0.1:%d with %s\n", port, options.cert_file.c_str());
    return 1;
  }
  if (web_port >= 0 && !services.StartWebPages("127.0.0.1", web_port)) {
    std::fprintf(stderr, "maker-services: cannot listen on 127.0.0.1:%d for the web pages\n", web_port);
    return 1;
  }
  // Before "store:", the line that ends what a caller reading the addresses waits for.
  if (services.web_port() != 0) std::printf("web:        http://127.0.0.1:%d\n", services.web_port());
  std::printf("statistics: %s\nprofile:    %s\nca:         %s/ca.pem\nstore:      %s\n",
              services.StatisticsUrl().c_str(), services.ProfileUrl().c_str(), tls.c_str(), store.c_str());
  for (const auto& path : maker_services::WebPagePaths()) {
    std::printf("page:       %s\n", services.PageUrl(path).c_str());
    if (services.web_port() != 0) std::printf("page:       %s\n", services.WebPageUrl(path).c_str());
  }
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  services.Stop();
  return 0;
}
