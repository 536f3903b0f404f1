// The maker's web pages that the setup opens, served by maker-services over HTTPS on loopback:
// each address of the product configuration answers a real page, and the test reads which query
// arrived.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/product_config_helpers.h"
#include "tests/support/sandbox.h"
#include "tools/maker-services/maker_services.h"
#include "tools/maker-services/test_pki.h"

namespace integration {
namespace {

using testing::HasSubstr;
using testing::Not;

struct Page {
  long status = 0;
  std::string body;
};

Page Fetch(const std::string& url, const std::string& ca_file) {
  Page page;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "QuillarTestBrowser/1.0");
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &page.body);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &page.status);
  curl_easy_cleanup(curl);
  return page;
}

// The configuration's address on the loopback server: its path and query, the version added.
std::string OnServer(const maker_services::MakerServices& services, const std::string& address, const std::string& v) {
  const std::string rest = address.substr(address.find('/', address.find("://") + 3));
  return services.BaseUrl() + rest + v;
}

TEST(MakerWebPages, TheSetupsAddressesAnswerRealPagesAndEveryQueryIsKept) {
  testing_support::TempDir folder;
  const auto pki = maker_services::MakeTestPki(folder.path());
  ASSERT_TRUE(pki.has_value());
  maker_services::MakerServicesOptions options;
  options.cert_file = pki->server_cert_file;
  options.key_file = pki->server_key_file;
  options.store_folder = folder.path() + "/store";
  maker_services::MakerServices services(options);
  ASSERT_TRUE(services.Start());

  struct Case {
    std::string address;
    const char* heading;
  };
  const Case cases[] = {
      {core::GetThankYouUrl(true, true, false), "Thank you for installing Quillar"},
      {core::GetLicenseUrl(), "Quillar licence agreement"},
      {core::GetExperienceUrl(), "Quillar user-experience programme"},
  };
  for (const auto& c : cases) {
    const Page page = Fetch(OnServer(services, c.address, "1.2.2.6"), pki->ca_cert_file);
    EXPECT_EQ(page.status, 200) << c.address;
    EXPECT_THAT(page.body, HasSubstr(std::string("<h1>") + c.heading + "</h1>"));
  }
  const auto visits = services.PageVisits();
  ASSERT_EQ(visits.size(), 3u);
  EXPECT_EQ(visits[0].path, "/thankyou.htm");
  EXPECT_EQ(visits[0].query, "s=quillar&platform=x64&ad=quillar_client_thankyou&downloadmode=1&v=1.2.2.6");
  EXPECT_EQ(visits[0].user_agent, "QuillarTestBrowser/1.0");
  EXPECT_EQ(visits[1].path, "/corvanta-user-license-agreement.htm");
  EXPECT_EQ(visits[1].query, "s=quillar&ad=quillar_client&v=1.2.2.6");
  EXPECT_EQ(visits[2].path, "/u-experience.htm");

  // A query is shown on the page as text, never as markup.
  const Page hostile =
      Fetch(services.BaseUrl() + "/thankyou.htm?v=%3Cscript%3Ealert(1)%3C/script%3E", pki->ca_cert_file);
  EXPECT_EQ(hostile.status, 200);
  EXPECT_THAT(hostile.body, Not(HasSubstr("<script>")));
  EXPECT_THAT(hostile.body, HasSubstr("&lt;script&gt;"));
  EXPECT_EQ(Fetch(services.BaseUrl() + "/no-such-page.htm", pki->ca_cert_file).status, 404);

  // Each visit is kept in the store folder too.
  EXPECT_EQ(testing_support::ReadFileText(options.store_folder + "/0001-page.txt"),
            "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&downloadmode=1&v=1.2.2.6\n");
  services.Stop();
}

// The pages over plain HTTP beside the services (the demonstration's browser knows no test
// authority): the same pages and visits there, and nothing of the services.
TEST(MakerWebPages, ThePagesAlsoOverPlainHttpButNotTheServices) {
  testing_support::TempDir folder;
  const auto pki = maker_services::MakeTestPki(folder.path());
  ASSERT_TRUE(pki.has_value());
  maker_services::MakerServicesOptions options;
  options.cert_file = pki->server_cert_file;
  options.key_file = pki->server_key_file;
  maker_services::MakerServices services(options);
  ASSERT_TRUE(services.Start());
  ASSERT_TRUE(services.StartWebPages());
  ASSERT_NE(services.web_port(), services.port());
  EXPECT_FALSE(services.StartWebPages());  // one plain listener

  const Page page = Fetch(services.WebPageUrl("/thankyou.htm?v=1.2.2.6"), "");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("<h1>Thank you for installing Quillar</h1>"));
  ASSERT_EQ(services.PageVisits().size(), 1u);
  EXPECT_EQ(services.PageVisits()[0].query, "v=1.2.2.6");
  EXPECT_EQ(Fetch(services.WebPageUrl("/api/user/info"), "").status, 404);
  EXPECT_EQ(Fetch(services.WebPageUrl("/api/common_json_post/"), "").status, 404);

  const std::string address = services.WebPageUrl("/thankyou.htm");
  services.Stop();
  EXPECT_EQ(Fetch(address, "").status, 0);  // nobody listens there any more
}

}  // namespace
}  // namespace integration
