#include "tools/maker-services/maker_services.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "telemetry/base64.h"
#include "telemetry/cjson_object.h"

namespace maker_services {
namespace {

constexpr char kStatisticsPath[] = "/api/common_json_post/";
constexpr char kProfilePath[] = "/api/user/info";
constexpr char kJsonType[] = "application/json";

// Hash "2" uses the custom alphabet, "1" standard Base64, and any other value leaves the text
// plain. Decoded applies the same rule in reverse, so a reply uses the same encoding as the post
// it answers.
std::string Encoded(const std::string& text, const std::string& hash, const std::string& alphabet) {
  if (hash == "2") return telemetry::EncodeBase64Custom(text, alphabet);
  if (hash == "1") return telemetry::EncodeBase64(text);
  return text;
}

std::string Decoded(const std::string& text, const std::string& hash, const std::string& alphabet) {
  if (hash == "2") return telemetry::DecodeBase64Custom(text, alphabet);
  if (hash == "1") return telemetry::DecodeBase64(text);
  return text;
}

}  // namespace

MakerServices::MakerServices(MakerServicesOptions options) : options_(std::move(options)) {
  // An empty alphabet falls back to the statistics alphabet.
  if (options_.alphabet.empty()) options_.alphabet = telemetry::StatisticsAlphabet();
  // The default answer is cscode 0 wrapped around DefaultProfileData. That data has no
  // update_time; the profile tests expect the fetched text to carry one anyway.
  profile_answer_ = "{\"cscode\":0,\"data\":" + DefaultProfileData() + "}";
}

MakerServices::~MakerServices() { Stop(); }

std::string MakerServices::DefaultProfileData() {
  return "{\"api_version\":3,\"user_info\":{\"token_id\":\"tk-0c7a1e52\",\"new_token_id\":\"\",\"email\":\"\"},"
         "\"token_list\":[\"tk-0c7a1e52\"],\"vip\":0}";
}

std::string MakerServices::BaseUrl() const { return "https://" + host_ + ":" + std::to_string(port_); }
std::string MakerServices::StatisticsUrl() const { return BaseUrl() + kStatisticsPath; }
std::string MakerServices::ProfileUrl() const { return BaseUrl() + kProfilePath; }
std::string MakerServices::PageUrl(const std::string& path) const { return BaseUrl() + path; }

void MakerServices::SetStatisticsAnswer(StatisticsAnswer answer) {
  std::lock_guard<std::mutex> lock(lock_);
  statistics_answer_ = answer;
}

void MakerServices::SetStatisticsDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(lock_);
  statistics_delay_ = delay;
}

// data_json is inserted as given, so tests can send data of any shape.
void MakerServices::SetProfile(int cscode, const std::string& data_json) {
  SetProfileAnswerText("{\"cscode\":" + std::to_string(cscode) + ",\"data\":" + data_json + "}");
}

void MakerServices::SetProfileAnswerText(const std::string& text) {
  std::lock_guard<std::mutex> lock(lock_);
  profile_answer_ = text;
}

std::vector<StatisticsPost> MakerServices::StatisticsPosts() const {
  std::lock_guard<std::mutex> lock(lock_);
  return statistics_posts_;
}

std::vector<ProfileRequest> MakerServices::ProfileRequests() const {
  std::lock_guard<std::mutex> lock(lock_);
  return profile_requests_;
}

std::vector<PageVisit> MakerServices::PageVisits() const {
  std::lock_guard<std::mutex> lock(lock_);
  return page_visits_;
}

// The predicate is checked under the lock before waiting, so posts that arrived before the call
// count too. The result is false when fewer than count posts have arrived within limit.
bool MakerServices::WaitForStatisticsPosts(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock<std::mutex> lock(lock_);
  return changed_.wait_for(lock, limit, [&] { return statistics_posts_.size() >= count; });
}

// Without a store_folder nothing is written. The name is joined under that folder.
void MakerServices::Store(const std::string& name, const std::string& content) {
  if (options_.store_folder.empty()) return;
  std::ofstream out(options_.store_folder + "/" + name, std::ios::binary);
  out << content;
}

// Registers one GET handler per page path. The query is split off the raw target at the first '?'.
// stored_ is shared with the other handlers, so the number prefixes follow arrival order across
// all kinds; the third request of any kind gets 0003.
void MakerServices::AddWebPages(httplib::Server& server) {
  for (const auto& path : WebPagePaths()) {
    server.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
      PageVisit visit;
      visit.path = req.path;
      const auto question = req.target.find('?');
      if (question != std::string::npos) visit.query = req.target.substr(question + 1);
      visit.user_agent = req.get_header_value("User-Agent");
      std::unique_lock<std::mutex> lock(lock_);
      page_visits_.push_back(visit);
      const int number = ++stored_;
      // The lock is released before the file is written and the page is built, so slow storage
      // never holds up other handlers.
      lock.unlock();
      char name[32];
      std::snprintf(name, sizeof(name), "%04d-page.txt", number);
      Store(name, visit.path + (visit.query.empty() ? "" : "?" + visit.query) + "\n");
      res.set_content(WebPageHtml(visit.path, visit.query), "text/html; charset=utf-8");
    });
  }
}

bool MakerServices::Start(const std::string& host, int port) {
  // Stop runs first, so a second Start replaces a running server instead of leaking its thread.
  Stop();
  server_ = std::make_unique<httplib::SSLServer>(options_.cert_file.c_str(), options_.key_file.c_str());
  if (!server_->is_valid()) {
    server_.reset();
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Clearing stopping_ makes delays and hangs wait again after a restart.
    stopping_ = false;
  }
  if (!options_.store_folder.empty()) std::filesystem::create_directories(options_.store_folder);
  // One request per connection: every client here opens its own, and the server stops at once.
  server_->set_keep_alive_max_count(1);

  // Multipart fields arrive as a header callback followed by content chunks, so each chunk is
  // appended to the latest part. A post that is not multipart leaves parts empty and every field
  // blank.
  server_->Post(kStatisticsPath,
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  StatisticsPost post;
                  post.query_index = req.get_param_value("index");
                  post.user_agent = req.get_header_value("User-Agent");
                  struct Part {
                    std::string name;
                    std::string filename;
                    std::string content;
                  };
                  std::vector<Part> parts;
                  if (req.is_multipart_form_data()) {
                    reader(
                        [&](const httplib::MultipartFormData& field) {
                          parts.push_back({field.name, field.filename, ""});
                          return true;
                        },
                        [&](const char* data, std::size_t size) {
                          if (!parts.empty()) parts.back().content.append(data, size);
                          return true;
                        });
                  }
                  for (const Part& p : parts) {
                    post.field_names.push_back(p.name);
                    if (p.name == "index") post.index = p.content;
                    if (p.name == "hash") post.hash = p.content;
                    if (p.name == "json_data") post.json_data = p.content;
                    if (p.name == "upload_type") post.upload_type = p.content;
                    if (p.name == "upload_file") {
                      post.has_upload = true;
                      post.upload_file_name = p.filename;
                      post.upload_file = p.content;
                    }
                  }
                  // json_data is decoded with the hash that came in the same post.
                  post.json_text = Decoded(post.json_data, post.hash, options_.alphabet);

                  std::unique_lock<std::mutex> lock(lock_);
                  // Answer and delay are read under the same lock as the append, so a later Set
                  // call only affects later posts. Waiters are woken before the files are stored.
                  const StatisticsAnswer answer = statistics_answer_;
                  const std::chrono::milliseconds delay = statistics_delay_;
                  const int number = ++stored_;
                  statistics_posts_.push_back(post);
                  changed_.notify_all();
                  lock.unlock();

                  char prefix[16];
                  std::snprintf(prefix, sizeof(prefix), "%04d-", number);
                  std::string fields;
                  for (const auto& name : post.field_names) fields += name + "\n";
                  Store(std::string(prefix) + "statistics.json", post.json_text);
                  Store(std::string(prefix) + "statistics-fields.txt", fields);
                  if (post.has_upload) Store(std::string(prefix) + "upload_file.zip", post.upload_file);

                  // The delay ends early once stopping_ is set, so Stop is not held up by a
                  // delayed answer.
                  if (delay.count() > 0) {
                    std::unique_lock<std::mutex> wait(lock_);
                    changed_.wait_for(wait, delay, [this] { return stopping_; });
                  }
                  switch (answer) {
                    case StatisticsAnswer::kDelivered:
                      res.set_content(Encoded("{\"result\":{\"res\":true}}", post.hash, options_.alphabet), kJsonType);
                      break;
                    case StatisticsAnswer::kResNumber:
                      res.set_content(Encoded("{\"result\":{\"res\":1}}", post.hash, options_.alphabet), kJsonType);
                      break;
                    case StatisticsAnswer::kResFalse:
                      res.set_content(Encoded("{\"result\":{\"res\":false}}", post.hash, options_.alphabet), kJsonType);
                      break;
                    case StatisticsAnswer::kPlainDelivered:
                      res.set_content("{\"result\":{\"res\":true}}", kJsonType);
                      break;
                    case StatisticsAnswer::kNotJson:
                      res.status = 500;
                      res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
                      break;
                    // A hanging answer waits until Stop, and only then replies with status 503.
                    case StatisticsAnswer::kHang: {
                      std::unique_lock<std::mutex> wait(lock_);
                      changed_.wait(wait, [this] { return stopping_; });
                      res.status = 503;
                      break;
                    }
                  }
                });

  // Records the raw body together with the Content-Type, charsets and User-Agent headers, then
  // returns the current profile answer.
  server_->Post(kProfilePath, [this](const httplib::Request& req, httplib::Response& res) {
    ProfileRequest request{req.body, req.get_header_value("Content-Type"), req.get_header_value("charsets"),
                           req.get_header_value("User-Agent")};
    std::unique_lock<std::mutex> lock(lock_);
    profile_requests_.push_back(request);
    const std::string answer = profile_answer_;
    const int number = ++stored_;
    lock.unlock();
    char name[32];
    std::snprintf(name, sizeof(name), "%04d-profile-request.json", number);
    Store(name, request.body);
    res.set_content(answer, kJsonType);
  });

  AddWebPages(*server_);

  host_ = host;
  // Port 0 asks the server for a free port. A failed bind to a given port gives -1. In either
  // failure the server is dropped and port_ is reset to 0.
  port_ = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (port_ <= 0) {
    server_.reset();
    port_ = 0;
    return false;
  }
  // The thread holds a raw pointer. This works because Stop joins the thread before resetting
  // server_.
  listener_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // httplib's stop() only takes effect once the listening loop runs: wait for it, so a Stop
  // right after Start cannot leave the listener blocked in accept().
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return server_->is_running();
}

bool MakerServices::StartWebPages(const std::string& host, int port) {
  // Returns false while a page server exists; Stop clears web_server_, so the pages can be started
  // again afterwards. This server is plain HTTP.
  if (web_server_) return false;
  web_server_ = std::make_unique<httplib::Server>();
  AddWebPages(*web_server_);
  web_host_ = host;
  web_port_ = port == 0 ? web_server_->bind_to_any_port(host) : (web_server_->bind_to_port(host, port) ? port : -1);
  if (web_port_ <= 0) {
    web_server_.reset();
    web_port_ = 0;
    return false;
  }
  web_listener_ = std::thread([server = web_server_.get()] { server->listen_after_bind(); });
  for (int i = 0; i < 5000 && !web_server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return web_server_->is_running();
}

std::string MakerServices::WebPageUrl(const std::string& path) const {
  // Uses http, unlike BaseUrl's https, matching the plain page server.
  return "http://" + web_host_ + ":" + std::to_string(web_port_) + path;
}

// stopping_ is set under the lock before notifying, so no waiting handler misses it. Waking
// delayed and hanging handlers first lets the server's stop and the join finish. web_port_ is
// reset so the page URL is no longer valid after Stop.
void MakerServices::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (server_) server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
  if (web_server_) web_server_->stop();
  if (web_listener_.joinable()) web_listener_.join();
  web_server_.reset();
  web_port_ = 0;
}

}  // namespace maker_services
