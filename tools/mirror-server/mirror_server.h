// MirrorServer: a small HTTP server that serves a folder the way the product's download mirrors
// do, with faults that can be switched on per listener, for the download engine's tests, the
// demo and the benchmarks.
//
// Every listener has its own loopback address and port (port 0 picks a free one), speaks plain
// HTTP or, given a certificate, HTTPS, and serves:
//   GET  /download/<dir>/<file>  the file root/<dir>/<file>; with a Range header 206 and the
//                                bytes asked for, else 200 and the whole file
//   HEAD /download/<dir>/<file>  the headers only, Content-Length = the file's size
//   GET  /flag.php               the listener's capacity answer (default "1\n": spare capacity)
// Faults (MirrorFaults) change what a listener does; they can be changed while it runs and
// apply to answers started afterwards.
//
// Thread-safe: any thread may change faults or read the request log while the listeners'
// threads serve. Stop (or destruction) ends every listener, including answers that stall.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct MirrorFaults {
  // The port is closed: connections are refused (the port number stays reserved for us only
  // in the sense that the listener comes back on it when the fault is cleared).
  bool refuse_connections = false;
  // After this many body bytes of an answer, send nothing more until the server stops.
  std::optional<std::uint64_t> stall_after;
  // After this many body bytes of an answer, close the connection.
  std::optional<std::uint64_t> drop_after;
  // Bytes per second of each answer; 0: as fast as possible.
  std::uint64_t rate = 0;
  // Bytes per second of all answers of the listener together (a mirror's uplink, whatever the
  // number of connections); 0: no such limit.
  std::uint64_t total_rate = 0;
  // File offsets (first, last inclusive) whose bytes are sent inverted.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> corrupt;
  // Answer 200 with the whole file even to a Range request.
  bool ignore_range = false;
  // Header-only answers report this length; a negative value leaves the length out.
  std::optional<std::int64_t> reported_length;
  // Answer every file request with this HTTP status (404, 500, ...); 0: serve normally.
  int status = 0;
  // With status: header-only requests are still answered normally (a mirror whose downloads
  // fail while its length checks pass).
  bool status_spares_head = false;
  // A mirror far away: every answer waits this long (one round trip: the request's way there
  // and the answer's way back) before its headers, and the first answer on a new connection
  // waits handshake_round_trips round trips more (1: TCP's handshake; 2: TCP's and TLS 1.3's;
  // 3: TLS 1.2's). Transfer rates are not changed by it (see rate, total_rate).
  std::uint32_t round_trip_ms = 0;
  std::uint32_t handshake_round_trips = 1;
};

struct ListenerOptions {
  std::string address = "127.0.0.1";  // any address of 127.0.0.0/8
  int port = 0;                       // 0: a free port
  std::string flag_answer = "1\n";
  MirrorFaults faults;
  // HTTPS with this certificate (PEM, for the listener's address) and its private key; both
  // empty: plain HTTP.
  std::string tls_cert_file;
  std::string tls_key_file;
};

// One request as the listener saw it.
struct MirrorRequest {
  std::string method;
  std::string path;
  std::string range;  // the Range header, empty when there was none
};

class MirrorServer {
 public:
  // Serves the files below root.
  explicit MirrorServer(std::string root);
  ~MirrorServer();
  MirrorServer(const MirrorServer&) = delete;
  MirrorServer& operator=(const MirrorServer&) = delete;

  // Starts a listener and returns its index; throws std::runtime_error when the address and
  // port cannot be bound.
  std::size_t AddListener(const ListenerOptions& options = {});
  std::size_t ListenerCount() const;

  int Port(std::size_t listener) const;
  // "http://address:port", or "https://..." for a listener with a certificate.
  std::string Origin(std::size_t listener) const;
  // Origin + "/download/" + relative_path.
  std::string FileUrl(std::size_t listener, const std::string& relative_path) const;

  void SetFaults(std::size_t listener, const MirrorFaults& faults);
  void SetFlagAnswer(std::size_t listener, const std::string& answer);

  std::vector<MirrorRequest> Requests(std::size_t listener) const;
  // Every request of every listener.
  std::size_t TotalRequests() const;
  // Body bytes the listener has handed to its connections.
  std::uint64_t BytesSent(std::size_t listener) const;

  // Appends a line per request of every listener added afterwards to path: the steady clock's
  // milliseconds (CLOCK_MONOTONIC, as other programs on the machine read it) when the answer's
  // headers leave, the listener's index, the method and the path. For the benchmarks; call it
  // before the first AddListener. Throws std::runtime_error when path cannot be written.
  void LogRequestsTo(const std::string& path);

  // Ends every listener; waits for their threads.
  void Stop();

 private:
  struct Listener;
  std::string root_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  struct RequestLog;
  std::shared_ptr<RequestLog> request_log_;
};

}  // namespace tools
