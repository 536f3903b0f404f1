// MakerServices: the maker's two web services played on loopback over HTTPS, for the tests and
// the demonstration. Both are outside the setup; this is a stand-in that speaks what the setup
// sends and reads.
//
// - Statistics endpoint, POST /api/common_json_post/?index=NAME: a multipart form ("index",
//   "hash" when encoded, "json_data", and "upload_type" + "upload_file" with logs). The
//   document is decoded as "hash" says ("2" the statistics alphabet, "1" standard Base64), the
//   uploaded file kept, and the answer ({"result":{"res":true}} unless told otherwise) encoded
//   as the request was.
// - User-profile service, POST /api/user/info: a JSON body; the answer is a configurable
//   profile {"cscode":0,"data":{"api_version":..,"user_info":{..},"token_list":[..]}}.
//
// - The maker's web pages (web_pages.h): GET of the thank-you, licence, user-experience, home
//   and uninstall pages, each visit kept with its query. StartWebPages serves them over plain
//   HTTP as well, on a listener of their own, so a browser that does not know the services'
//   authority shows them without a warning (the demonstration's pages; loopback only).
//
// Every received request is kept in memory (and, with a store folder, written there as files)
// for a test to read. The server runs on its own threads between Start and Stop; every member
// function may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/maker-services/web_pages.h"

namespace httplib {
class Server;
class SSLServer;
}

namespace maker_services {

// One statistics post as received.
struct StatisticsPost {
  std::string query_index;               // the URL's "?index=" value
  std::vector<std::string> field_names;  // the form fields in the order they came
  std::string index;
  std::string hash;       // empty when the field was absent
  std::string json_data;  // as sent
  std::string json_text;  // decoded as "hash" says
  bool has_upload = false;
  std::string upload_type;
  std::string upload_file_name;
  std::string upload_file;  // the file's bytes
  std::string user_agent;
};

// One user-profile request as received.
struct ProfileRequest {
  std::string body;
  std::string content_type;
  std::string charsets;
  std::string user_agent;
};

// How the statistics endpoint answers.
enum class StatisticsAnswer {
  kDelivered,       // {"result":{"res":true}}, encoded as the request was
  kResNumber,       // {"result":{"res":1}}, encoded as the request was
  kResFalse,        // {"result":{"res":false}}
  kPlainDelivered,  // {"result":{"res":true}} never encoded, whatever the request was
  kNotJson,         // an HTML error page with status 500
  kHang,            // accepts and never answers (until the server stops)
};

struct MakerServicesOptions {
  std::string cert_file;
  std::string key_file;
  std::string alphabet;      // the statistics alphabet; empty: this build's deployment value
  std::string store_folder;  // empty: memory only
};

class MakerServices {
 public:
  explicit MakerServices(MakerServicesOptions options);
  ~MakerServices();
  MakerServices(const MakerServices&) = delete;
  MakerServices& operator=(const MakerServices&) = delete;

  // Listens on host:port (port 0: an ephemeral one); false when the certificate, the key or
  // the address cannot be used.
  bool Start(const std::string& host = "127.0.0.1", int port = 0);
  // The web pages alone over plain HTTP on host:port (port 0: an ephemeral one), beside the
  // HTTPS listener; false when the address cannot be used. Stop ends both.
  bool StartWebPages(const std::string& host = "127.0.0.1", int port = 0);
  // Releases hanging requests, stops listening and joins the server threads.
  void Stop();

  int port() const { return port_; }
  std::string BaseUrl() const;        // https://host:port
  std::string StatisticsUrl() const;  // ... + /api/common_json_post/
  std::string ProfileUrl() const;     // ... + /api/user/info
  std::string PageUrl(const std::string& path) const;  // ... + path
  int web_port() const { return web_port_; }           // 0 until StartWebPages
  std::string WebPageUrl(const std::string& path) const;  // http://host:web_port + path

  void SetStatisticsAnswer(StatisticsAnswer answer);
  // Each statistics post is answered only after delay (a maker slow to confirm; 0: at once).
  void SetStatisticsDelay(std::chrono::milliseconds delay);
  // The profile answer: {"cscode":cscode,"data":data_json}.
  void SetProfile(int cscode, const std::string& data_json);
  // The profile answer as a whole text (for answers that are not even JSON).
  void SetProfileAnswerText(const std::string& text);

  std::vector<StatisticsPost> StatisticsPosts() const;
  std::vector<ProfileRequest> ProfileRequests() const;
  std::vector<PageVisit> PageVisits() const;

  // Waits until at least count statistics posts have arrived, at most limit.
  bool WaitForStatisticsPosts(std::size_t count, std::chrono::milliseconds limit) const;

  // The default profile's data member.
  static std::string DefaultProfileData();

 private:
  void Store(const std::string& name, const std::string& content);
  // Serves every web page on server, keeping each visit.
  void AddWebPages(httplib::Server& server);

  MakerServicesOptions options_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread listener_;
  std::string host_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> web_server_;
  std::thread web_listener_;
  std::string web_host_;
  int web_port_ = 0;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  StatisticsAnswer statistics_answer_ = StatisticsAnswer::kDelivered;
  std::chrono::milliseconds statistics_delay_{0};
  std::string profile_answer_;
  std::vector<StatisticsPost> statistics_posts_;
  std::vector<ProfileRequest> profile_requests_;
  std::vector<PageVisit> page_visits_;
  int stored_ = 0;
};

}  // namespace maker_services
