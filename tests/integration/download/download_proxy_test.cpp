// Downloads through a real HTTP proxy (tinyproxy, started here on a free loopback port): the
// proxy the desktop names in its variables carries the length queries, the capacity requests
// and the range transfers, mirrors that answer no echo behind it are kept, SetProxy wins over
// the variables, and no_proxy sends a mirror's requests past the proxy.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "download/download_types.h"
#include "platform/named_mutex.h"
#include "tests/integration/download/download_harness.h"
#include "tests/support/sandbox.h"

namespace integration {
namespace {

using namespace download;

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

// tinyproxy in the foreground on a free port of 127.0.0.1, logging every request to a file.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::string& folder) : log_(folder + "/tinyproxy.log") {
    port_ = FreeLoopbackPort();
    const std::string config = folder + "/tinyproxy.conf";
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nLogFile \"" << log_
                          << "\"\nLogLevel Connect\nMaxClients 100\nAllow 127.0.0.1\n";
    std::string program = "tinyproxy";
    std::string foreground = "-d";
    std::string option = "-c";
    std::string path = config;
    char* arguments[] = {program.data(), foreground.data(), option.data(), path.data(), nullptr};
    if (::posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, arguments, environ) != 0) pid_ = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !Accepts(port_) && std::chrono::steady_clock::now() < give_up) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~Tinyproxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return pid_ > 0 && Accepts(port_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  // The proxy's log lines that name a request for the path, of the method.
  std::size_t RequestsFor(const std::string& method, const std::string& path) const {
    std::ifstream in(log_);
    std::string line;
    std::size_t count = 0;
    while (std::getline(in, line)) {
      if (line.find("Request (file descriptor") != std::string::npos && line.find(": " + method + " ") != std::string::npos &&
          line.find(path) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

 private:
  std::string log_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Sets environment variables for one case and restores what was there.
class ScopedVariables {
 public:
  explicit ScopedVariables(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
      ::setenv(name, value.c_str(), 1);
    }
  }
  ~ScopedVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class DownloadProxyTest : public DownloadTest {};

TEST_F(DownloadProxyTest, RequestsGoThroughTheProxyTheDesktopOrTheOwnerNames) {
  Tinyproxy proxy(out_.path());
  ASSERT_TRUE(proxy.Running()) << "tinyproxy did not start (scripts/install-deps installs it)";
  const std::string closed = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
  struct Case {
    const char* what;
    std::string http_proxy;
    std::string no_proxy;
    bool set_proxy;      // SetProxy names tinyproxy
    bool through_proxy;  // the mirrors' requests appear in the proxy's log
  };
  const Case cases[] = {
      {"the desktop's variable names the proxy", proxy.Url(), "", false, true},
      {"SetProxy wins over the variables", closed, "", true, true},
      {"no_proxy lists the mirrors", closed, "127.0.0.21,127.0.0.22", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    ScopedVariables variables({{"http_proxy", c.http_proxy}, {"no_proxy", c.no_proxy}});
    AddMirror("127.0.0.21", {.rate = 20000000});
    AddMirror("127.0.0.22", {.rate = 20000000});
    // Behind a proxy no echo gets through; it must not cost the mirrors.
    pinger_->Set("127.0.0.21", c.through_proxy ? -1 : 0);
    pinger_->Set("127.0.0.22", c.through_proxy ? -1 : 0);
    const std::size_t ranges_before = proxy.RequestsFor("GET", file_.relative);
    const std::size_t lengths_before = proxy.RequestsFor("HEAD", file_.relative);
    const std::size_t flags_before = proxy.RequestsFor("GET", "/flag.php");
    NewDownloader();
    if (c.set_proxy) {
      ProxySettings settings;
      settings.enabled = 1;
      settings.type = 0;
      settings.host = "127.0.0.1";
      settings.port = std::to_string(proxy.port());
      downloader().SetProxy(settings);
    }
    ASSERT_EQ(Run(Spec()), kCallbackFinished);
    EXPECT_EQ(FileMd5(destination_), file_.digest);
    EXPECT_FALSE(engine().IsCdnUsed());
    const std::size_t ranges = proxy.RequestsFor("GET", file_.relative) - ranges_before;
    const std::size_t lengths = proxy.RequestsFor("HEAD", file_.relative) - lengths_before;
    const std::size_t flags = proxy.RequestsFor("GET", "/flag.php") - flags_before;
    if (c.through_proxy) {
      // Two mirrors with two ranges each, at least; every length query and capacity request.
      EXPECT_GE(ranges, 4u);
      EXPECT_EQ(lengths, 2u);
      EXPECT_GE(flags, 2u);
      EXPECT_EQ(log_.CountContaining("no echo, the length request decides"), 2u);
    } else {
      EXPECT_EQ(ranges + lengths + flags, 0u);
      EXPECT_FALSE(log_.Contains("no echo"));
    }
  }
}

}  // namespace
}  // namespace integration

namespace integration {
namespace {

// The desktop's resolver may take its time (a PAC file evaluated, a WPAD answer awaited): each
// mirror is looked up once, during the mirror check and outside the download lock, and every
// range (first cut, split, retry, repair, endgame copy) reuses the answer.
using namespace download;

class DesktopProxyLookupTest : public DownloadTest {};

TEST_F(DesktopProxyLookupTest, TheDesktopsProxyIsLookedUpOncePerMirrorOutsideTheDownloadLock) {
  Serve(4 * 1024 * 1024 + 1000);
  AddMirror("127.0.0.21");
  AddMirror("127.0.0.22");
  std::mutex lock;
  std::map<std::string, int> asked;  // scheme://host → lookups
  int under_lock = 0;
  const auto download_lock = platform::OpenNamedMutex("Download_File");
  settings_.desktop_proxy = [&](const std::string& url) {
    // Another thread finds the download lock free unless a thread of the engine holds it.
    const bool free = std::async(std::launch::async, [&] {
                        if (!download_lock->try_lock()) return false;
                        download_lock->unlock();
                        return true;
                      }).get();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string origin = url.substr(0, url.find('/', url.find("//") + 2));
    std::lock_guard<std::mutex> guard(lock);
    ++asked[origin];
    if (!free) ++under_lock;
    return std::string();
  };
  NewDownloader();
  EXPECT_EQ(Run(Spec()), kCallbackFinished);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(under_lock, 0);
  for (const auto& [origin, count] : asked) EXPECT_EQ(count, 1) << origin;
  EXPECT_EQ(asked.count(Url(0).substr(0, Url(0).find('/', 7))), 1u);
  EXPECT_EQ(asked.count(Url(1).substr(0, Url(1).find('/', 7))), 1u);
}

}  // namespace
}  // namespace integration
