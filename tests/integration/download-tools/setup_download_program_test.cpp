// setup-download and setup-descriptor as programs: a descriptor made by the tool downloads and
// verifies, a file already in place is kept, mirror failures and bad descriptors end with exit
// code 1 and the engine's codes in the JSON report, usage errors with exit code 2.
#include <cjson/cJSON.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <thread>

#include "download/file_digests.h"
#include "platform/child_process.h"
#include "platform/filesystem.h"
#include "platform/icmp_ping.h"
#include "tests/support/sandbox.h"
#include "tools/mirror-server/mirror_server.h"
#include "util/md5.h"
#include "util/os_queries.h"

namespace integration {
namespace {

using testing::HasSubstr;
using testing::UnorderedElementsAre;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

// Lets Json own a parsed cJSON tree and free it with cJSON_Delete.
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

struct ProgramRun {
  // Stays -1 when the program could not be started.
  int code = -1;
  std::string output;  // standard output and standard error together
  Json json;           // the report, when the output holds one
};

const cJSON* Item(const cJSON* object, const char* key) { return cJSON_GetObjectItemCaseSensitive(object, key); }
// A missing or mistyped key fails the current test but still returns a value (-1 here, "" or false
// below), so the remaining checks can run.
double Number(const cJSON* object, const char* key) {
  const cJSON* item = Item(object, key);
  EXPECT_TRUE(cJSON_IsNumber(item)) << key;
  return item != nullptr ? item->valuedouble : -1;
}
std::string String(const cJSON* object, const char* key) {
  const cJSON* item = Item(object, key);
  EXPECT_TRUE(cJSON_IsString(item)) << key;
  return item != nullptr && item->valuestring != nullptr ? item->valuestring : "";
}
bool Bool(const cJSON* object, const char* key) {
  const cJSON* item = Item(object, key);
  EXPECT_TRUE(cJSON_IsBool(item)) << key;
  return cJSON_IsTrue(item);
}
// A missing key gives an empty vector, because cJSON_ArrayForEach visits nothing for a null array.
std::vector<std::string> Strings(const cJSON* object, const char* key) {
  std::vector<std::string> values;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, Item(object, key)) values.emplace_back(item->valuestring);
  return values;
}

class DownloadToolsTest : public testing::Test {
 protected:
  // mirror_root_ is declared before server_, so the directory exists when the server is built on
  // it.
  DownloadToolsTest() : server_(std::make_unique<tools::MirrorServer>(mirror_root_.path())) {
    // Without the right to send ICMP echoes every mirror would fail its reachability check;
    // a system before Windows 10 is not pinged at all, which keeps the rest of the check.
    const auto echo = platform::CreateIcmpPinger()->Echo("127.0.0.1", 1000);
    // The variable is passed to every child program through environment_, not set in this process.
    if (echo.socket_error != 0) environment_.emplace_back("QUILLAR_OS_VERSION", "6.1.7601");
    release_ = out_.path() + "/release.bin";
    // A 3 MiB + 123 byte payload from a fixed seed, so every run serves the same bytes.
    std::string bytes(3 * 1048576 + 123, '\0');
    std::mt19937 random(7);
    for (auto& byte : bytes) byte = static_cast<char>(random());
    content_ = bytes;
    WriteFileText(release_, content_);
    destination_ = out_.path() + "/Quillar(1.2.2.6).exe";
    descriptor_ = out_.path() + "/descriptor.xml";
  }

  // The server is stopped before the temporary directories it serves are removed.
  ~DownloadToolsTest() override { server_->Stop(); }

  // For one more case of a table: mirrors anew.
  void ResetMirrors() {
    // A new server starts its listener indices from 0 again, which Url(0) in the next case relies
    // on.
    server_->Stop();
    server_ = std::make_unique<tools::MirrorServer>(mirror_root_.path());
  }

  ProgramRun Program(const std::string& name, const std::vector<std::string>& args, const std::string& input = {}) {
    platform::ChildProcessOptions options;
    // The program is looked up in the directory named by QUILLAR_BIN_DIR.
    options.argv = {std::string(std::getenv("QUILLAR_BIN_DIR")) + "/" + name};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.capture_output = true;
    options.environment_changes = environment_;
    // Standard input is fed only when text is given, as the "--descriptor -" cases do.
    if (!input.empty()) options.stdin_data = input;
    ProgramRun run;
    int error = 0;
    const auto code = platform::RunAndCapture(options, &run.output, &error);
    EXPECT_TRUE(code.has_value()) << "cannot start " << options.argv[0] << ": " << error;
    run.code = code.value_or(-1);
    // The report is the last thing written; the engine's own prints may come before it.
    const auto start = run.output.find("{\n\t\"status\"");
    if (start != std::string::npos) run.json.reset(cJSON_Parse(run.output.c_str() + start));
    return run;
  }

  // Serves the release on mirrors at these addresses, makes its descriptor with the tool and
  // places the file where the descriptor's name says.
  void ServeRelease(const std::vector<tools::ListenerOptions>& mirrors) {
    std::vector<std::string> args = {"make", release_};
    // Each mirror gets its own listener, and its origin goes to the tool in the same order, so
    // Url(i) names the descriptor's i-th URL.
    for (const auto& mirror : mirrors) args.push_back(server_->Origin(server_->AddListener(mirror)));
    args.insert(args.end(), {"--file-name", "Quillar.exe", "--output", descriptor_});
    const ProgramRun made = Program("setup-descriptor", args);
    ASSERT_EQ(made.code, 0) << made.output;
    const std::string text = ReadFileText(descriptor_);
    const std::smatch name = [&] {
      std::smatch match;
      // The first name attribute in the descriptor gives the file name the mirrors must serve.
      std::regex_search(text, match, std::regex("name=\"([^\"]+)\""));
      return match;
    }();
    ASSERT_FALSE(name.empty());
    name_ = name[1];
    // The release is stored under the mirror root with that name, where the mirrors serve it.
    WriteFileText(mirror_root_.path() + "/" + name_, content_);
  }

  std::string Url(std::size_t mirror) const { return server_->FileUrl(mirror, name_); }

  testing_support::TempDir mirror_root_;
  testing_support::TempDir out_;
  std::unique_ptr<tools::MirrorServer> server_;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_;
  std::string content_;
  std::string release_;
  std::string destination_;
  std::string descriptor_;
  std::string name_;
};

TEST_F(DownloadToolsTest, AMadeDescriptorDownloadsVerifiesAndReportsEveryField) {
  ServeRelease({{.address = "127.0.0.31"}, {.address = "127.0.0.32"}});
  const std::string log = out_.path() + "/install.log";
  const ProgramRun run = Program(
      "setup-download", {"--descriptor", descriptor_, "--output", destination_, "--json", "--quiet", "--log", log});
  ASSERT_EQ(run.code, 0) << run.output;
  ASSERT_TRUE(run.json) << run.output;
  const cJSON* json = run.json.get();
  // Status 5 with error 0 is the successful end; the failure tests expect status 4.
  EXPECT_EQ(Number(json, "status"), 5);
  EXPECT_EQ(Number(json, "error"), 0);
  EXPECT_EQ(String(json, "error_name"), "NoError");
  EXPECT_EQ(Number(json, "bytes_written"), content_.size());
  EXPECT_EQ(Number(json, "file_size"), content_.size());
  EXPECT_GT(Number(json, "seconds"), 0);
  EXPECT_FALSE(Bool(json, "cdn_used"));
  EXPECT_EQ(Number(json, "last_curl_error"), 0);
  EXPECT_EQ(String(json, "failed_url"), "");
  EXPECT_EQ(String(json, "repair_url"), "");
  EXPECT_FALSE(Bool(json, "already_present"));
  // Both mirrors took part in any order, hence unordered; all_urls keeps the descriptor's order.
  EXPECT_THAT(Strings(json, "used_urls"), UnorderedElementsAre(Url(0), Url(1)));
  ASSERT_EQ(cJSON_GetArraySize(Item(json, "all_urls")), 2);
  for (int i = 0; i < 2; ++i) {
    const cJSON* url = cJSON_GetArrayItem(Item(json, "all_urls"), i);
    EXPECT_EQ(String(url, "url"), Url(i));
    EXPECT_TRUE(Bool(url, "valid"));
    EXPECT_TRUE(Bool(url, "ping_ok"));
    EXPECT_GE(Number(url, "ping_ms"), 0);
    EXPECT_EQ(Number(url, "reported_size"), content_.size());
  }
  EXPECT_EQ(cJSON_GetArraySize(Item(json, "substitutions")), 0);
  // The downloaded file must have the same MD5 digest as the payload.
  EXPECT_EQ(download::WholeFileDigest(destination_), util::Md5Hex(content_));

  // The install log: the engine's lines and the phase's result, each with the log's prefix.
  const std::string lines = ReadFileText(log);
  EXPECT_THAT(lines, HasSubstr(" : Download_BeginDownload : OpenFile("));
  EXPECT_THAT(lines, HasSubstr(" : Download Finish Result : succeed(5).\n"));
  EXPECT_THAT(lines, HasSubstr(" : End: Download_Delete Instance.\n"));
  // A log line starts with a date and time stamp; the leading newline requires it not to be the
  // log's first line.
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\n\d{4}-\d\d-\d\d \d\d:\d\d:\d\d : Download_CheckFinish)")));

  // The check mode exits with 0 for a file that matches the descriptor.
  const ProgramRun checked = Program("setup-descriptor", {"check", destination_, descriptor_});
  EXPECT_EQ(checked.code, 0) << checked.output;

  // Again: the file is in place, nothing is fetched, and without --json a summary says so.
  const std::size_t requests = server_->TotalRequests();
  const ProgramRun again = Program("setup-download", {"--descriptor", descriptor_, "--output", destination_, "--json"});
  ASSERT_EQ(again.code, 0) << again.output;
  ASSERT_TRUE(again.json) << again.output;
  EXPECT_EQ(Number(again.json.get(), "status"), 5);
  EXPECT_EQ(String(again.json.get(), "error_name"), "NoNeedDownload");
  EXPECT_TRUE(Bool(again.json.get(), "already_present"));
  EXPECT_EQ(Number(again.json.get(), "bytes_written"), 0);
  EXPECT_EQ(Number(again.json.get(), "file_size"), content_.size());
  EXPECT_THAT(again.output, HasSubstr("was already there with the right digest"));
  EXPECT_EQ(server_->TotalRequests(), requests);
}

TEST_F(DownloadToolsTest, MirrorFailuresEndWithExitOneAndTheEnginesReport) {
  struct Case {
    const char* what;
    tools::MirrorFaults faults;
    std::int32_t error;
    const char* error_name;
    bool used;  // whether the mirror passed the check
    std::int32_t curl_error;
  } cases[] = {
      {"downloads answer 500", {.status = 500, .status_spares_head = true}, 16, "DispatchFailError", true, 22},
      {"connections refused", {.refuse_connections = true}, 11, "DownloadCheckUrlError", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMirrors();
    ServeRelease({{.address = "127.0.0.33", .faults = c.faults}});
    const std::string url = Url(0);
    const std::string descriptor = ReadFileText(descriptor_);
    const ProgramRun run =
        Program("setup-download", {"--descriptor", "-", "--output", destination_, "--json"}, descriptor);
    EXPECT_EQ(run.code, 1) << run.output;
    ASSERT_TRUE(run.json) << run.output;
    const cJSON* json = run.json.get();
    EXPECT_EQ(Number(json, "status"), 4);
    EXPECT_EQ(Number(json, "error"), c.error);
    EXPECT_EQ(String(json, "error_name"), c.error_name);
    EXPECT_EQ(Number(json, "last_curl_error"), c.curl_error);
    EXPECT_EQ(String(json, "failed_url"), c.used ? url : "");
    EXPECT_EQ(Strings(json, "used_urls"), c.used ? std::vector<std::string>{url} : std::vector<std::string>{});
    ASSERT_EQ(cJSON_GetArraySize(Item(json, "all_urls")), 1);
    EXPECT_EQ(Bool(cJSON_GetArrayItem(Item(json, "all_urls"), 0), "valid"), c.used);
    if (!c.used) EXPECT_EQ(Number(cJSON_GetArrayItem(Item(json, "all_urls"), 0), "reported_size"), -1);
    // The summary line is printed even with --json, since --quiet is not given.
    EXPECT_THAT(run.output, HasSubstr(std::string("failed: status 4, error ") + c.error_name));
  }
}

TEST_F(DownloadToolsTest, EveryMirrorGoingAwayEndsTheProgramPromptly) {
  // Each mirror stalls once, so each owns a range the other took over; then both go away.
  const tools::MirrorFaults slow{.rate = 300000};
  tools::MirrorFaults stalling = slow;
  // Each answer stops sending after 200000 bytes.
  stalling.stall_after = 200000;
  ServeRelease({{.address = "127.0.0.35", .faults = stalling}, {.address = "127.0.0.36", .faults = stalling}});
  // Bytes sent by both mirrors together.
  auto sent = [&] { return server_->BytesSent(0) + server_->BytesSent(1); };
  // Counts requests to either mirror that carried a Range header.
  auto ranges_asked = [&] {
    std::size_t count = 0;
    for (std::size_t mirror = 0; mirror < 2; ++mirror) {
      for (const auto& request : server_->Requests(mirror)) count += request.range.empty() ? 0 : 1;
    }
    return count;
  };
  // Polls every 20 ms until done() holds or the limit passes, then returns a final check of
  // done().
  auto wait_until = [](const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  };

  platform::ChildProcessOptions options;
  options.argv = {std::string(std::getenv("QUILLAR_BIN_DIR")) + "/setup-download",
                  "--descriptor",
                  descriptor_,
                  "--output",
                  destination_,
                  "--json",
                  "--quiet"};
  options.capture_output = true;
  options.environment_changes = environment_;
  int error = 0;
  auto child = platform::ChildProcess::Start(options, &error);
  ASSERT_TRUE(child) << error;
  std::string output;
  std::thread reader([&] {
    // Collects the child's output until the stream ends, so the pipe is drained while the child
    // runs.
    std::string chunk;
    while (child->ReadOutput(chunk)) output += chunk;
  });
  // Every first range stalls; the answers to the replacements (after the 10 s stall rule)
  // come whole, and once they have sent something, both mirrors go away.
  const bool stalled = wait_until([&] { return sent() >= 4 * 200000; }, std::chrono::seconds(30));
  // Dropping stall_after lets later answers arrive whole, at the same rate.
  server_->SetFaults(0, slow);
  server_->SetFaults(1, slow);
  // Each stage runs only when the one before succeeded, so one timeout skips the later waits.
  const bool replaced = stalled && wait_until([&] { return ranges_asked() >= 8; }, std::chrono::seconds(30));
  const std::uint64_t before = sent();
  // At least 100000 more bytes, sent after the stall was lifted.
  const bool resumed = replaced && wait_until([&] { return sent() >= before + 100000; }, std::chrono::seconds(30));
  // Both mirrors now refuse connections, which is what the child must end on by itself.
  server_->SetFaults(0, {.refuse_connections = true});
  server_->SetFaults(1, {.refuse_connections = true});
  // The engine's own limits end it: the dispatcher's passes (2 s), libcurl's 15 s at most.
  auto code = child->Wait(30000);
  if (!code) {
    child->Terminate();
    code = child->Wait();
    ADD_FAILURE() << "setup-download still ran 30 s after every mirror went away";
  }
  // Joined only after the child has ended, so output is complete before it is parsed.
  reader.join();
  ASSERT_TRUE(stalled && replaced && resumed) << output;
  EXPECT_EQ(code, 1) << output;
  const auto start = output.find("{\n\t\"status\"");
  ASSERT_NE(start, std::string::npos) << output;
  const Json json(cJSON_Parse(output.c_str() + start));
  ASSERT_TRUE(json) << output;
  EXPECT_EQ(Number(json.get(), "status"), 4);
  EXPECT_EQ(Number(json.get(), "error"), 16);
  EXPECT_EQ(String(json.get(), "error_name"), "DispatchFailError");
  EXPECT_FALSE(Bool(json.get(), "interrupted"));
}

TEST_F(DownloadToolsTest, BadDescriptorsEndWithExitOneAndTheRejectionCode) {
  ServeRelease({{.address = "127.0.0.34"}});
  const std::string good = ReadFileText(descriptor_);
  // Replaces the first occurrence of from in the good text; from must be present, because a find
  // that returns npos makes std::string::replace throw std::out_of_range.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    std::int32_t status;
    std::int32_t error;
    const char* error_name;
  } cases[] = {
      {"not XML", "<download version=\"1\" size=", 4, 4, "ConfigLoadError"},
      {"a newer format", replace("version=\"1\"", "version=\"2\""), 3, 2, "NeedUpdateDownload"},
      {"a URL entry missing", replace("<url size=\"1\">", "<url size=\"2\">"), 4, 8, "ConfigLoadUrlError"},
  };
  for (const auto& c : cases) {
    const ProgramRun run =
        Program("setup-download", {"--descriptor", "-", "--output", destination_, "--json", "--quiet"}, c.text);
    EXPECT_EQ(run.code, 1) << c.what << "\n" << run.output;
    ASSERT_TRUE(run.json) << c.what << "\n" << run.output;
    EXPECT_EQ(Number(run.json.get(), "status"), c.status) << c.what;
    EXPECT_EQ(Number(run.json.get(), "error"), c.error) << c.what;
    EXPECT_EQ(String(run.json.get(), "error_name"), c.error_name) << c.what;
    EXPECT_EQ(Number(run.json.get(), "bytes_written"), 0) << c.what;
  }
  // No rejected descriptor reached a mirror, and neither did making the descriptor.
  EXPECT_EQ(server_->TotalRequests(), 0u);
  // A rejected descriptor leaves no output file behind.
  EXPECT_FALSE(platform::FileExists(util::AnsiToWide(destination_)));
}

TEST_F(DownloadToolsTest, UsageErrorsEndWithExitTwoAndTouchNothing) {
  // No arguments, no --output, an extra --resume, and a descriptor file that does not exist: each
  // is a usage error with exit code 2.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--descriptor", descriptor_},
      {"--descriptor", descriptor_, "--output", destination_, "--resume"},
      {"--descriptor", out_.path() + "/no-such-descriptor.xml", "--output", destination_, "--json"},
  };
  for (const auto& args : cases) {
    const ProgramRun run = Program("setup-download", args);
    EXPECT_EQ(run.code, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr("setup-download: "));
    // Usage errors produce no report, even when --json was given.
    EXPECT_FALSE(run.json);
  }
  EXPECT_FALSE(platform::FileExists(util::AnsiToWide(destination_)));
}

}  // namespace
}  // namespace integration
