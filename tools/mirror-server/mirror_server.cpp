#include "tools/mirror-server/mirror_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace tools {
namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr int kServerThreads = 16;
constexpr auto kPollSlice = std::chrono::milliseconds(20);

// A path segment that cannot leave the served folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos;
}

}  // namespace

struct MirrorServer::RequestLog {
  std::mutex lock;
  std::FILE* file = nullptr;
  ~RequestLog() {
    if (file != nullptr) std::fclose(file);
  }
  void Write(std::size_t listener, const httplib::Request& request) {
    const auto now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch());
    std::lock_guard<std::mutex> guard(lock);
    std::fprintf(file, "%.3f %zu %s %s\n", now.count(), listener, request.method.c_str(), request.path.c_str());
    std::fflush(file);
  }
};

struct MirrorServer::Listener {
  std::size_t index = 0;
  std::shared_ptr<RequestLog> request_log;  // set before the listener starts; may be null
  std::string address;
  int port = 0;
  std::string root;
  std::string tls_cert_file;
  std::string tls_key_file;

  mutable std::mutex lock;
  MirrorFaults faults;
  std::string flag_answer;
  std::vector<MirrorRequest> requests;
  std::set<std::string> connections_seen;  // "address:port" of the clients' connections
  std::atomic<std::uint64_t> bytes_sent{0};

  // The listener's shared sending schedule under total_rate: when the next byte may leave.
  std::mutex pace_lock;
  std::chrono::steady_clock::time_point pace_next{};

  std::atomic<bool> stopping{false};
  std::unique_ptr<httplib::Server> server;
  std::thread thread;

  MirrorFaults Faults() const {
    std::lock_guard<std::mutex> guard(lock);
    return faults;
  }

  bool Listening() const { return server != nullptr; }

  // Binds address:port (port 0 picks one) and serves on a thread of its own.
  void StartListening() {
    stopping = false;
    std::unique_ptr<httplib::Server> created;
    if (tls_cert_file.empty() && tls_key_file.empty()) {
      created = std::make_unique<httplib::Server>();
    } else {
      auto secure = std::make_unique<httplib::SSLServer>(tls_cert_file.c_str(), tls_key_file.c_str());
      if (!secure->is_valid()) {
        throw std::runtime_error("mirror server: cannot use the certificate " + tls_cert_file + " with the key " +
                                 tls_key_file);
      }
      created = std::move(secure);
    }
    created->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // Clients on loopback send their request at once; a client that sends something else
    // (a TLS handshake to this plain HTTP port) is turned away quickly. A TLS handshake takes
    // a few round trips of a busy client: it gets longer.
    created->set_read_timeout(0, tls_cert_file.empty() ? 200000 : 2000000);
    created->set_keep_alive_timeout(1);
    created->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      AwaitRoundTrips(request);
      if (request_log) request_log->Write(index, request);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    created->Get("/flag.php", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      std::lock_guard<std::mutex> guard(lock);
      response.set_content(flag_answer, "text/plain");
    });
    created->Get(R"(/download/([^/]+)/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
      ServeFile(request, response);
    });
    if (port == 0) {
      port = created->bind_to_any_port(address);
      if (port <= 0) throw std::runtime_error("mirror server: cannot bind " + address);
    } else if (!created->bind_to_port(address, port)) {
      throw std::runtime_error("mirror server: cannot bind " + address + ":" + std::to_string(port));
    }
    server = std::move(created);
    thread = std::thread([s = server.get()] { s->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs; wait for it so a listener can be
    // stopped right after it started.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server->is_running() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void StopListening() {
    if (!server) return;
    stopping = true;
    server->stop();
    if (thread.joinable()) thread.join();
    server.reset();
  }

  // The latency of a mirror far away (MirrorFaults::round_trip_ms): one round trip per
  // answer, and the handshakes' round trips before the first answer on a connection (a
  // connection is known by the client's address and port).
  void AwaitRoundTrips(const httplib::Request& request) {
    const MirrorFaults current = Faults();
    if (current.round_trip_ms == 0) return;
    std::uint32_t trips = 1;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (connections_seen.insert(request.remote_addr + ":" + std::to_string(request.remote_port)).second) {
        trips += current.handshake_round_trips;
      }
    }
    Pause(std::chrono::milliseconds(static_cast<std::uint64_t>(trips) * current.round_trip_ms));
  }

  void Record(const httplib::Request& request) {
    std::lock_guard<std::mutex> guard(lock);
    requests.push_back({request.method, request.path, request.get_header_value("Range")});
  }

  // Sleeps in short slices; false when the server stops meanwhile.
  bool Pause(std::chrono::steady_clock::duration duration) const {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping) return false;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(kPollSlice, until - std::chrono::steady_clock::now()));
    }
    return !stopping;
  }

  // Books the time for bytes on the listener's schedule and says when they may be sent. Idle
  // time is not saved up, so the listener never bursts above its rate.
  std::chrono::steady_clock::time_point ReserveShare(std::uint64_t bytes, std::uint64_t total_rate) {
    std::lock_guard<std::mutex> guard(pace_lock);
    const auto now = std::chrono::steady_clock::now();
    if (pace_next < now) pace_next = now;
    const auto due = pace_next;
    pace_next += std::chrono::microseconds(bytes * 1000000 / total_rate);
    return due;
  }

  void ServeFile(const httplib::Request& request, httplib::Response& response) {
    Record(request);
    const MirrorFaults current = Faults();
    if (current.status != 0 && !(current.status_spares_head && request.method == "HEAD")) {
      response.status = current.status;
      response.set_content("mirror fault " + std::to_string(current.status) + "\n", "text/plain");
      return;
    }
    const std::string dir = request.matches[1];
    const std::string name = request.matches[2];
    std::error_code error;
    const std::filesystem::path path = std::filesystem::path(root) / dir / name;
    const auto size = std::filesystem::file_size(path, error);
    if (!IsPlainName(dir) || !IsPlainName(name) || error || !std::filesystem::is_regular_file(path, error)) {
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }

    if (request.method == "HEAD") {
      const std::uint64_t length =
          current.reported_length ? static_cast<std::uint64_t>(*current.reported_length) : size;
      if (length == 0) {
        // The library leaves Content-Length out for an empty provider; an empty body keeps it.
        response.set_content(std::string(), "application/octet-stream");
      } else if (current.reported_length && *current.reported_length < 0) {
        // A chunked answer carries no Content-Length at all.
        response.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
          sink.done();
          return true;
        });
      } else {
        response.set_content_provider(length, "application/octet-stream",
                                      [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
      }
      return;
    }

    if (current.ignore_range && !request.ranges.empty()) {
      // The library cuts a provider's content to the requested range; a server that ignores
      // the header sends everything, so the request is made to look as if it had none.
      const_cast<httplib::Request&>(request).ranges.clear();
    }
    if (size == 0) {
      response.set_content(std::string(), "application/octet-stream");
      return;
    }
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    auto sent = std::make_shared<std::uint64_t>(0);
    const auto started = std::chrono::steady_clock::now();
    response.set_content_provider(
        size, "application/octet-stream",
        [this, file, sent, started, current](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return SendChunk(*file, *sent, started, current, offset, length, sink);
        });
  }

  bool SendChunk(std::ifstream& file, std::uint64_t& sent, std::chrono::steady_clock::time_point started,
                 const MirrorFaults& current, std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    if (stopping) return false;
    std::uint64_t chunk = std::min<std::uint64_t>(length, kChunkSize);
    if (current.rate != 0) chunk = std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(1, current.rate / 20));
    if (current.total_rate != 0) {
      chunk = std::min<std::uint64_t>(chunk, std::max<std::uint64_t>(1, current.total_rate / 100));
    }
    if (current.drop_after) {
      if (sent >= *current.drop_after) return false;  // closes the connection
      chunk = std::min(chunk, *current.drop_after - sent);
    }
    if (current.stall_after) {
      if (sent >= *current.stall_after) {
        Pause(std::chrono::hours(24));
        return false;
      }
      chunk = std::min(chunk, *current.stall_after - sent);
    }
    std::string data(chunk, '\0');
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(data.data(), static_cast<std::streamsize>(chunk));
    if (static_cast<std::uint64_t>(file.gcount()) != chunk) return false;
    if (current.corrupt) {
      const auto [first, last] = *current.corrupt;
      for (std::uint64_t i = 0; i < chunk; ++i) {
        const std::uint64_t at = offset + i;
        if (at >= first && at <= last) data[i] = static_cast<char>(~data[i]);
      }
    }
    if (current.rate != 0) {
      const auto due = started + std::chrono::microseconds(sent * 1000000 / current.rate);
      if (!Pause(due - std::chrono::steady_clock::now())) return false;
    }
    if (current.total_rate != 0 && !Pause(ReserveShare(chunk, current.total_rate) - std::chrono::steady_clock::now())) {
      return false;
    }
    sent += chunk;
    bytes_sent += chunk;
    return sink.write(data.data(), data.size());
  }
};

MirrorServer::MirrorServer(std::string root) : root_(std::move(root)) {}

MirrorServer::~MirrorServer() { Stop(); }

std::size_t MirrorServer::AddListener(const ListenerOptions& options) {
  auto listener = std::make_unique<Listener>();
  listener->address = options.address;
  listener->port = options.port;
  listener->root = root_;
  listener->faults = options.faults;
  listener->flag_answer = options.flag_answer;
  listener->tls_cert_file = options.tls_cert_file;
  listener->tls_key_file = options.tls_key_file;
  listener->index = listeners_.size();
  listener->request_log = request_log_;
  listener->StartListening();
  // A refused port is first bound (to learn or check its number) and then closed again.
  if (options.faults.refuse_connections) listener->StopListening();
  listeners_.push_back(std::move(listener));
  return listeners_.size() - 1;
}

std::size_t MirrorServer::ListenerCount() const { return listeners_.size(); }

int MirrorServer::Port(std::size_t listener) const { return listeners_.at(listener)->port; }

std::string MirrorServer::Origin(std::size_t listener) const {
  const Listener& l = *listeners_.at(listener);
  return std::string(l.tls_cert_file.empty() ? "http://" : "https://") + l.address + ":" + std::to_string(Port(listener));
}

std::string MirrorServer::FileUrl(std::size_t listener, const std::string& relative_path) const {
  return Origin(listener) + "/download/" + relative_path;
}

void MirrorServer::SetFaults(std::size_t listener, const MirrorFaults& faults) {
  Listener& l = *listeners_.at(listener);
  {
    std::lock_guard<std::mutex> guard(l.lock);
    l.faults = faults;
  }
  if (faults.refuse_connections && l.Listening()) l.StopListening();
  if (!faults.refuse_connections && !l.Listening()) l.StartListening();
}

void MirrorServer::SetFlagAnswer(std::size_t listener, const std::string& answer) {
  Listener& l = *listeners_.at(listener);
  std::lock_guard<std::mutex> guard(l.lock);
  l.flag_answer = answer;
}

std::vector<MirrorRequest> MirrorServer::Requests(std::size_t listener) const {
  const Listener& l = *listeners_.at(listener);
  std::lock_guard<std::mutex> guard(l.lock);
  return l.requests;
}

std::size_t MirrorServer::TotalRequests() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < listeners_.size(); ++i) total += Requests(i).size();
  return total;
}

std::uint64_t MirrorServer::BytesSent(std::size_t listener) const { return listeners_.at(listener)->bytes_sent; }

void MirrorServer::LogRequestsTo(const std::string& path) {
  auto log = std::make_shared<RequestLog>();
  log->file = std::fopen(path.c_str(), "ae");
  if (log->file == nullptr) throw std::runtime_error("mirror server: cannot write " + path);
  request_log_ = log;
}

void MirrorServer::Stop() {
  for (auto& listener : listeners_) listener->StopListening();
}

}  // namespace tools
