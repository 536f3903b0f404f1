/*
 * Tests drive a statistics record through the setter order of an install run and check the text of
 * the JSON objects its builders produce. Each test builds a Fixture, which fixes both clocks and
 * shortens the cookie-check wait, so the time fields and the local-time string are predictable.
 * The cases cover the run's final status, the re-stamping of a phase that was cut short, the
 * members that appear only when recorded, and the version number. Two threaded tests run the
 * cookie check and the progress setter on threads of their own while the builders run.
 */
#include "telemetry/install_stats.h"

#include <gtest/gtest.h>

#include <atomic>

#include "telemetry/machine_identity.h"

namespace telemetry {
namespace {

// Fills every InstallStatsInit field a report reads. install_way is set, but the record does not
// store it, so no expected text depends on it.
InstallStatsInit Init() {
  InstallStatsInit init;
  init.post_url = "https://127.0.0.1:9/api/common_json_post/";
  init.uuid = "0123456789ABCDEF0123456789ABCDEF";
  init.product_key = "quillar";
  init.option = "opt";
  init.source = "src";
  init.version = "1226";
  init.log_path = "/nonexistent/install.log";
  init.domain = "corvanta.com";
  init.client_id = "1042";
  init.product_name = "Quillar";
  init.install_way = "offline";
  init.product_is_64bit = true;
  init.system_is_64bit = true;
  init.install_type = "new";
  init.ui_language = "en";
  return init;
}

// A record whose clocks the test moves: seconds since system start, and a fixed local time.
struct Fixture {
  // The seconds clock reads the atomic now through this, so a test moves time by assigning f.now.
  // now is declared before stats, so it is already initialised when stats is built. Because the
  // lambda captures this, a Fixture must stay where it was built and must not be copied or moved.
  // Three cookie polls 5 ms apart cap the start object's wait at about 15 ms.
  explicit Fixture(const InstallStatsInit& init = Init()) : stats(init) {
    stats.SetClocks([this] { return now.load(); }, [] { return platform::LocalTime{2024, 3, 5, 14, 7, 9}; });
    StatsNetworkOptions options;
    options.cookie_poll_interval = std::chrono::milliseconds(5);
    options.cookie_polls = 3;
    stats.SetNetworkOptions(options);
  }
  std::atomic<std::uint32_t> now{1000};
  InstallStats stats;
};

// ping_ok follows from the ping time: -1 means the ping failed. expected_size is 10485760 bytes,
// which the reports show as 10240 KB.
UrlStat Mirror(const char* domain, bool valid, std::int32_t ping, bool not_full, std::uint64_t reported) {
  UrlStat s;
  s.url = std::string("https://") + domain + "/quillar.exe";
  s.valid = valid;
  s.ping_time_ms = ping;
  s.domain = domain;
  s.not_full = not_full;
  s.ping_ok = ping >= 0;
  s.expected_size = 10485760;
  s.reported_size = reported;
  return s;
}

// Each case gets a fresh Fixture, so the setters of one case cannot leak into the next. The status
// is read with no FinishInfo, straight after the case's setters.
TEST(InstallStats, TheStatusLadder) {
  struct Case {
    const char* name;
    void (*run)(InstallStats&);
    const char* status;
  } cases[] = {
      {"closed before pressing install", [](InstallStats&) {}, "cancel"},
      {"closed during the download",
       [](InstallStats& s) {
         s.MarkInstallClicked();
         s.OnDownloadBegin();
       },
       "donwload_cancel"},
      {"the installer succeeded",
       [](InstallStats& s) {
         s.MarkInstallClicked();
         s.OnDownloadBegin();
         DownloadResult d;
         d.ok = true;
         s.OnDownloadEnd(d);
         s.OnInstallBegin();
         s.OnInstallEnd({true, 0, "", true});
       },
       "success"},
      {"closed while the installer runs",
       [](InstallStats& s) {
         s.MarkInstallClicked();
         s.OnDownloadBegin();
         DownloadResult d;
         d.ok = true;
         s.OnDownloadEnd(d);
         s.OnInstallBegin();
       },
       "install_cancel"},
      {"the installer failed",
       [](InstallStats& s) {
         s.MarkInstallClicked();
         s.OnDownloadBegin();
         DownloadResult d;
         d.ok = true;
         s.OnDownloadEnd(d);
         s.OnInstallBegin();
         s.OnInstallEnd({false, 1603, "exit code 1603", false});
       },
       "install_fail"},
      {"the download failed",
       [](InstallStats& s) {
         s.MarkInstallClicked();
         s.OnDownloadBegin();
         // A default DownloadResult has ok false, so the download counts as failed even without an
         // error name.
         s.OnDownloadEnd(DownloadResult{});
       },
       "downLoad_fail"},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.run(f.stats);
    EXPECT_EQ(f.stats.GetInstallStatus(), c.status) << c.name;
  }
}

// now is moved 90000 seconds past the download's start and the download never ends. Building the
// object re-stamps the download end, so download_second is 90000. Its string is 25:00:00 because
// 90000 / 3600 = 25 and the hours do not wrap at 24.
TEST(InstallStats, TheStatusRestampsTheEndOfAPhaseCutShort) {
  Fixture f;
  f.stats.MarkInstallClicked();
  f.stats.OnDownloadBegin();
  f.now = 1000 + 90000;
  FinishInfo finish;
  const std::string text = f.stats.BuildInstallObject(finish).ToString();
  EXPECT_NE(text.find(R"("install_status":"donwload_cancel")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("download_second":90000,"download_time_string":"25:00:00")"), std::string::npos) << text;
}

// A "Try Again" begins a new download: its progress and speeds are its own, never the failed
// attempt's.
TEST(InstallStats, EachDownloadAttemptReportsItsOwnProgressAndSpeeds) {
  // The first attempt ends with a failure, then OnDownloadBegin starts a second one. The object
  // built right after must show zeros, not the 100% and speeds of the failed attempt.
  Fixture f;
  f.stats.OnDownloadBegin();
  f.stats.SetDownloadProgress(100, 5000000, 4000000, false);
  f.stats.OnDownloadEnd(DownloadResult{});
  f.stats.OnDownloadBegin();
  std::string text = f.stats.BuildInstallObject(FinishInfo{}).ToString();
  EXPECT_NE(text.find(R"("progress_rate":0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("speed":0,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("average_speed":0)"), std::string::npos) << text;
  f.stats.SetDownloadProgress(3, 2000, 1500, false);
  text = f.stats.BuildInstallObject(FinishInfo{}).ToString();
  EXPECT_NE(text.find(R"("progress_rate":3,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("speed":2000,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("average_speed":1500)"), std::string::npos) << text;
}

TEST(InstallStats, AFailedDownloadBuildsTheWholeInstallObject) {
  Fixture f;
  f.stats.MarkInstallClicked();
  f.stats.OnDownloadBegin();
  // In the first call, speed 1025 B/s becomes "1.00KB" (1025 / 1024, two decimals). Average
  // 1048576 becomes "1024.00KB".
  f.stats.SetDownloadProgress(42, 1025, 1048577, false);
  // The average of this call replaces the earlier one, while the speed of 0 leaves 1025 in place.
  // The expected object shows speed 1025 and average_speed 1048576.
  f.stats.SetDownloadProgress(43, 0, 1048576, true);  // a speed of 0 keeps the last one
  DownloadResult d;
  d.all_urls = {Mirror("mirror-a.test", true, 35, false, 10485760), Mirror("mirror-b.test", false, -1, true, 0)};
  UrlStat used = Mirror("mirror-a.test", true, 35, false, 10485760);
  used.downloaded_kb = 0;
  used.had_download_error = true;
  used.curl_error_code = 28;
  used.curl_error_message = "Timeout was reached";
  used.error_time_ms = 20000;
  used.cdn_switch_reason = "fail,";
  d.used_urls = {used};
  d.cdn_size_kb = 2048.7;
  d.cdn_average_speed_kb = 512;
  d.ok = false;
  d.error_code = 16;
  d.error_name = "DispatchFailError";
  d.last_curl_error = 28;
  d.failed_url = "https://mirror-a.test/quillar.exe";
  d.cdn_after_failure = true;
  // The download end is stamped by OnDownloadEnd at 4725 against a start of 1000. That gives 3725
  // s, shown as 01:02:05 (3600 + 120 + 5).
  f.now = 1000 + 3725;
  f.stats.OnDownloadEnd(d);

  FinishInfo finish;
  finish.auto_install = true;
  finish.auto_run_app = true;
  finish.add_plan = true;
  finish.create_desktop = true;
  finish.close_way = "botton";
  // The comparison is exact, so member order matters as well as values. cdn_size_kb 2048.7 is
  // written as 2048. detail_failure_reason joins error_code and error_name with " - ". The
  // all-mirrors entries carry only the first eight UrlStat fields. The used entries add the
  // download fields, and the "_str" forms list the same facts in parentheses.
  EXPECT_EQ(
      f.stats.BuildInstallObject(finish).ToString(),
      R"j({"data_version":4006,"uuid":"0123456789ABCDEF0123456789ABCDEF","option":"opt","source":"src",)j"
      R"j("system_language":"English","system_type":"x64","install_status":"downLoad_fail",)j"
      R"j("localtime":"2024-03-05_14:07:09","amazon_download":"true","show_thankyou":"false",)j"
      R"j("download_last_error":"DispatchFailError","install_last_error":"","download_second":3725,)j"
      R"j("download_time_string":"01:02:05","install_second":0,"install_time_string":"00:00:00","app_run_second":0,)j"
      R"j("app_runtime_string":"00:00:00","progress_rate":43,"speed_string":"1.00KB",)j"
      R"j("average_speed_string":"1024.00KB","speed":1025,"average_speed":1048576,"auto_install":"true",)j"
      R"j("run_app":"false","auto_run_app":"true","install_type":"new","silent":"false","use_cookies_token":"false",)j"
      R"j("has_corvanta_cookie":"false","has_riverlet_cookie":"false","change_install_path":"false","add_plan":"true",)j"
      R"j("create_desktop":"true","version":"1226","n_version":1226,"download_amazom_size_kb":2048,)j"
      R"j("average_speed_with_amazon_kb":512,"repair_use_amazom":"false","fail_use_amazom":"true",)j"
      R"j("timeout_use_amazom":"false","success_use_amazom":"false","repair_link":"","close_way":"botton",)j"
      R"j("curl_error":28,"last_fail_link":"https://mirror-a.test/quillar.exe",)j"
      R"j("detail_failure_reason":"16 - DispatchFailError","all_url_infos":[)j"
      R"j({"invalid":1,"domain":"mirror-a.test","ping_time":35,"ping":1,"is_full":1,"cfg_file_size_kb":10240,)j"
      R"j("web_file_size_kb":10240},)j"
      R"j({"invalid":0,"domain":"mirror-b.test","ping_time":-1,"ping":0,"is_full":0,"cfg_file_size_kb":10240,)j"
      R"j("web_file_size_kb":0}],)j"
      R"j("all_url_infos_str":"(domain-mirror-a.test,invalid-1,ping_time-35,ping-1,is_full-1))j"
      R"j((domain-mirror-b.test,invalid-0,ping_time--1,ping-0,is_full-0)",)j"
      R"j("used_url_infos":[{"invalid":1,"domain":"mirror-a.test","ping_time":35,"ping":1,"is_full":1,)j"
      R"j("cfg_file_size_kb":10240,"web_file_size_kb":10240,"download_file_size_kb":0,"average_speed_kb":0,)j"
      R"j("switch_amazon":"true","switch_amazon_reason":"fail,","has_download_error":1,"curl_error_code":28,)j"
      R"j("curl_error_msg":"Timeout was reached","download_error_occur_time_ms":20000}],)j"
      R"j("used_url_infos_str":"(domain-mirror-a.test,invalid-1,ping_time-35,ping-1,is_full-1,download_size-1,)j"
      R"j(switch_amazon-1,switch_amazon_reason-fail,)"})j");
}

TEST(InstallStats, OptionalMembersAppearOnlyWhenRecorded) {
  Fixture f;
  f.stats.MarkInstallClicked();
  f.stats.OnDownloadBegin();
  DownloadResult d;
  d.ok = true;
  d.used_urls = {Mirror("mirror-a.test", true, 20, false, 10485760)};
  d.used_urls[0].downloaded_kb = 10240;
  f.stats.OnDownloadEnd(d);
  f.stats.OnInstallBegin();
  f.now = 1000 + 60;
  f.stats.OnInstallEnd({false, 1603, "Fatal error during installation", false});
  // Extra keys are added out of order on purpose. They come out sorted by key at the end of the
  // object. The second "ab_note" is dropped because an existing key keeps its first value.
  f.stats.AddExtraText("zz_note", "b");
  f.stats.AddExtraNumber("aa_count", 7);
  f.stats.AddExtraText("ab_note", "a");
  f.stats.AddExtraText("ab_note", "ignored: the first value stays");

  FinishInfo plain;
  // With a plain FinishInfo the UAC members and shellexe_return are left out. The empty
  // all-mirrors list is omitted too, and the download succeeded here. "curl_error\"" includes the
  // closing quote so that it does not match curl_error_code inside used_url_infos.
  const std::string without = f.stats.BuildInstallObject(plain).ToString();
  for (const char* absent : {"uac_contine", "uac_show", "uac_dlg_contine", "uac_dlg_show", "shellexe_return",
                             "use_cookies_token_error", "all_url_infos", "curl_error\"", "last_fail_link"}) {
    EXPECT_EQ(without.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(without.find(R"("close_way":"other","detail_failure_reason":"1603 - Fatal error during installation",)"
                         R"("used_url_infos":[)"),
            std::string::npos)
      << without;
  // The install ran from 1000 to 1060 on the moved clock, so install_second is 60 and its string
  // is 00:01:00.
  EXPECT_NE(without.find(R"("install_second":60,"install_time_string":"00:01:00")"), std::string::npos);
  EXPECT_NE(without.find("download_size-0,switch_amazon-0,switch_amazon_reason-)\""), std::string::npos);
  EXPECT_TRUE(without.ends_with(R"(,"aa_count":7,"ab_note":"a","zz_note":"b"})")) << without;

  // uac_recorded turns on all four UAC members, even those left false. shell_execute_return 42 is
  // not -1, so shellexe_return appears too, and all of these sit between install_type and silent.
  FinishInfo uac;
  uac.uac_recorded = true;
  uac.uac_continued = true;
  uac.uac_shown = true;
  uac.shell_execute_return = 42;
  const std::string with = f.stats.BuildInstallObject(uac).ToString();
  EXPECT_NE(with.find(R"("install_type":"new","uac_contine":"true","uac_show":"true","uac_dlg_contine":"false",)"
                      R"("uac_dlg_show":"false","shellexe_return":42,"silent":"false")"),
            std::string::npos)
      << with;
}

// A version that is empty or does not parse as a number gives n_version 0. This holds both in the
// install object and in the app object.
TEST(InstallStats, TheVersionNumberIsZeroForAnEmptyOrNonNumericVersion) {
  for (const char* version : {"", "beta"}) {
    InstallStatsInit init = Init();
    init.version = version;
    Fixture f(init);
    EXPECT_NE(f.stats.BuildInstallObject(FinishInfo{}).ToString().find(R"("n_version":0,)"), std::string::npos);
    EXPECT_NE(f.stats.BuildAppObject("quillar", version, "Quillar", "1042", true).ToString().find(R"("n_version":0,)"),
              std::string::npos);
  }
}

// The machine id is read from GetMachineId rather than written as a constant, because it depends
// on the host. The last argument of BuildAppObject chooses "x64" when true and "x86" when false.
TEST(InstallStats, TheAppAndUserInfoObjects) {
  Fixture f;
  f.stats.SetAppFrom("official");
  const std::string machine = GetMachineId();
  EXPECT_EQ(f.stats.BuildAppObject("quillar", "1226", "Quillar", "1042", true).ToString(),
            R"({"language":"en","system_version":"win10","id":"quillar","type":"x64","version":"1226",)"
            R"("n_version":1226,"client_id":"1042","app_name":"Quillar","app_from":"official","machine_id":")" +
                machine + R"("})");
  EXPECT_NE(f.stats.BuildAppObject("quillar", "1226", "Quillar", "1043", false).ToString().find(R"("type":"x86")"),
            std::string::npos);
  EXPECT_EQ(f.stats.BuildUserInfoObject("someone@example.org", "").ToString(),
            R"({"machine_id":")" + machine + R"(","mail":"someone@example.org","token_id":""})");
}

// The expected start object is the same both times: only the wait differs, not the flags. The
// first build finds no cookie check and still returns once its three polls run out. The second
// build races a real check on another thread.
TEST(InstallStatsThreads, TheStartObjectWaitsForTheCookieCheckAndTellsItsFlags) {
  Fixture f;
  const char* expected =
      R"({"data_version":4006,"uuid":"0123456789ABCDEF0123456789ABCDEF","option":"opt","source":"src",)"
      R"("system_type":"x64","localtime":"2024-03-05_14:07:09","install_status":"start","install_type":"new",)"
      R"("silent":"false","has_corvanta_cookie":"false","has_riverlet_cookie":"false"})";
  // The cookie check never finishes: the object is built after the configured polls anyway.
  EXPECT_FALSE(f.stats.CookieCheckDone());
  EXPECT_EQ(f.stats.BuildStartInstallObject().ToString(), expected);

  // The cookie check runs on its own thread, as the setup window starts it.
  std::thread cookie_check([&] { f.stats.GetTokenFromCookies(""); });
  const std::string built = f.stats.BuildStartInstallObject().ToString();
  cookie_check.join();
  EXPECT_EQ(built, expected);
  EXPECT_TRUE(f.stats.CookieCheckDone());
  EXPECT_EQ(f.stats.CookieTokenError(), 0);
}

// The painter thread calls SetDownloadProgress without pause while the main thread builds objects.
// The status must stay "donwload_cancel" until the download ends.
TEST(InstallStatsThreads, SettersAndBuildersMayRunOnDifferentThreads) {
  Fixture f;
  std::atomic<bool> stop{false};
  std::thread painter([&] {
    for (int i = 0; !stop.load(); ++i) f.stats.SetDownloadProgress(i % 100, 1000 + i, 900, false);
  });
  f.stats.MarkInstallClicked();
  f.stats.OnDownloadBegin();
  for (int i = 0; i < 20; ++i) {
    EXPECT_NE(f.stats.BuildInstallObject(FinishInfo{}).ToString().find("donwload_cancel"), std::string::npos);
  }
  // This result keeps the default ok false, so after it the status becomes "downLoad_fail",
  // whatever the painter wrote last.
  DownloadResult d;
  d.error_name = "DispatchFailError";
  f.stats.OnDownloadEnd(d);
  stop = true;
  painter.join();
  EXPECT_EQ(f.stats.GetInstallStatus(), "downLoad_fail");
}

}  // namespace
}  // namespace telemetry
