/*
 * Tests of the product configuration: Quillar's names, ids and lists as the helpers return them,
 * the architecture and supported-systems rules, the API and web addresses, and the colours.
 * Subclasses of QuillarProductConfig and ProductConfigBase stand in for other products and go
 * through the helper overloads that take a configuration. ScopedEnv sets QUILLAR_OS_BITS and
 * QUILLAR_LANGID for the cases that vary the system's bitness or language.
 */
#include "core/product_config_helpers.h"

#include <gtest/gtest.h>

#include "core/product_config_base.h"
#include "core/quillar_product_config.h"
#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::ScopedEnv;

TEST(ProductConfig, NamesAndFolder) {
  EXPECT_EQ(GetProductName(), "Quillar");
  EXPECT_EQ(GetBrandName(), "Corvanta");
  EXPECT_EQ(GetRegistryName(), "Quillar");
  EXPECT_EQ(GetDisplayName(), "Quillar");
  EXPECT_EQ(GetUninstallName(), "Quillar");
  // GetProductFolder joins with kPathSeparatorNarrow, so this expectation holds only where that
  // separator is "/".
  EXPECT_EQ(GetProductFolder(), "Corvanta/Quillar");
  EXPECT_EQ(GetExeName(true), "Quillar_x64.exe");
  EXPECT_EQ(GetExeName(false), "Quillar.exe");
  EXPECT_EQ(GetProductId(true), "1042");
  EXPECT_EQ(GetProductId(false), "1043");
}

// A product of the family without a brand: its folder is the product folder alone.
class UnbrandedConfig : public QuillarProductConfig {
 public:
  std::string GetBrandName() override { return ""; }
};

// Index 3 is the empty entry between two adjacent commas, and index 6 had three leading tabs;
// there are eleven entries in all.
TEST(ProductConfig, ProcessListKeepsEmptyEntriesAndTrimsTabs) {
  const auto list = GetProcessesToCloseList();
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list[0], L"Quillar_x64.exe");
  EXPECT_EQ(list[3], L"");
  EXPECT_EQ(list[6], L"ZyfReport.exe");
  EXPECT_EQ(list[10], L"streamClient.exe");
  const auto locked = GetLockedFilesList();
  EXPECT_NE(std::find(locked.begin(), locked.end(), L"LiveUpdate.exe"), locked.end());
  EXPECT_NE(std::find(locked.begin(), locked.end(), L"utilities.dll"), locked.end());
}

TEST(ProductConfig, ArchitectureAndOsMaskRules) {
  ScopedEnv env;
  for (const char* bits : {"32", "64"}) {
    env.Set("QUILLAR_OS_BITS", bits);
    // Quillar's mode is 16, so both bitnesses must give the 64-bit build.
    EXPECT_TRUE(ShouldInstallX64()) << bits << "-bit: mode 16 always wants the 64-bit build";
  }
  EXPECT_EQ(GetArchitectureKind(), 1);
  EXPECT_EQ(GetEffectiveOsMask(), 255);
}

// A family member with another architecture mode and supported-systems mask.
class OtherProduct : public ProductConfigBase {
 public:
  // Public fields let one object be retargeted case by case instead of needing one class per
  // product.
  int mode = 17;
  int mask = 255;
  int GetArchitectureMode() override { return mode; }
  int GetSupportedOsMask() override { return mask; }
};

TEST(ProductConfig, ArchitectureModes) {
  ScopedEnv env;
  OtherProduct p;
  struct Case {
    int mode;
    const char* bits;
    bool x64;
    int kind;
  } cases[] = {
      {17, "64", true, 2}, {17, "32", false, 2}, {16, "32", true, 1},
      {16, "64", true, 1}, {0, "64", false, 0},  {15, "64", false, 0},
  };
  for (const auto& c : cases) {
    p.mode = c.mode;
    env.Set("QUILLAR_OS_BITS", c.bits);
    EXPECT_EQ(ShouldInstallX64(p), c.x64) << "mode " << c.mode << " on " << c.bits << "-bit";
    EXPECT_EQ(GetArchitectureKind(p), c.kind) << "mode " << c.mode;
  }
}

TEST(ProductConfig, EffectiveOsMaskDropsBit7) {
  OtherProduct p;
  struct Case {
    int mask;
    int effective;
  } cases[] = {{255, 255}, {0xFE, 0x7E}, {0x80 | 0x20, 0x20}, {0x40 | 0x04, 0x44}, {0x3F, 0x3F}, {0, 0}};
  for (const auto& c : cases) {
    p.mask = c.mask;
    EXPECT_EQ(GetEffectiveOsMask(p), c.effective) << c.mask;
  }
}

TEST(ProductConfig, FolderWithoutBrandIsTheProductFolderAlone) {
  UnbrandedConfig unbranded;
  EXPECT_EQ(GetProductFolder(unbranded), "Quillar");
}

// QuillarProductConfig's GetApiUrl returns BuildApiUrl directly, so the language-dependent hosts
// of the family level must not reach it.
TEST(ProductConfig, ApiUrlIsTheSameOnEverySystemLanguage) {
  ScopedEnv env;
  std::string first;
  for (const char* lang : {"0x0411", "0x0407", "0x0409", "0x0804"}) {
    env.Set("QUILLAR_LANGID", lang);
    const std::string url = GetApiUrl();
    if (first.empty()) first = url;
    EXPECT_EQ(url, first) << lang;
  }
  EXPECT_TRUE(first.starts_with("https://"));
  EXPECT_TRUE(first.ends_with("/api/common_json_post/"));
}

TEST(ProductConfig, FamilyLevelSendsJapaneseAndGermanSystemsToTheirHosts) {
  ScopedEnv env;
  ZyfProductConfig family;
  env.Set("QUILLAR_LANGID", "0x0411");
  const std::string ja = family.GetApiUrl();
  env.Set("QUILLAR_LANGID", "0x0C07");  // German (Austria): primary language 7
  const std::string de = family.GetApiUrl();
  env.Set("QUILLAR_LANGID", "0x0409");
  const std::string en = family.GetApiUrl();
  // An English system gets the plain BuildApiUrl address, and the Japanese and German addresses
  // must differ from it.
  EXPECT_EQ(en, family.BuildApiUrl());
  EXPECT_NE(ja, en);
  EXPECT_NE(de, en);
  EXPECT_NE(ja, de);
  for (const auto& url : {ja, de, en}) EXPECT_TRUE(url.ends_with("/api/common_json_post/")) << url;
}

TEST(ProductConfig, WebAddressesUseTheWebHost) {
  const std::string host = GetWebHost();
  ASSERT_FALSE(host.empty());
  // The x86 thank-you page keeps http because its WebAddress call asks for http; the x64 pages ask
  // for https.
  EXPECT_EQ(GetThankYouUrl(true, true, false),
            "https://" + host + "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&downloadmode=1&v=");
  EXPECT_EQ(GetThankYouUrl(false, true, false),
            "http://" + host + "/thankyou.htm?s=quillar&ad=quillar_client_thankyou&downloadmode=1&v=");
  EXPECT_EQ(GetThankYouUrl(true, true, true),
            "https://" + host + "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&v=");
  EXPECT_EQ(GetExperienceUrl(), "https://" + host + "/u-experience.htm?s=quillar&ad=quillar_client&v=");
  EXPECT_EQ(GetUninstallSurveyUrl(), "https://" + host + "/uninstall-software.htm");
}

TEST(ProductConfig, PlainHttpWebPagesOnlyOnThisMachine) {
  struct Case {
    const char* deployment_scheme;
    const char* host;
    const char* scheme;
  };
  const Case cases[] = {
      {"http", "127.0.0.1:8080", "http"},    {"http", "127.4.5.6", "http"},        {"http", "localhost:80", "http"},
      {"http", "[::1]:8443", "http"},        {"", "127.0.0.1:8080", "https"},      {"https", "127.0.0.1", "https"},
      {"HTTP", "127.0.0.1", "https"},        {"http", "www.corvanta.com", "https"}, {"http", "128.0.0.1", "https"},
      {"http", "127.0.0.1.evil.com", "https"}, {"http", "127.0.0.256", "https"},   {"http", "localhost.evil.com", "https"},
      {"http", "[::1].evil.com", "https"},   {"http", "127.0.0", "https"},         {"http", "", "https"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebPageScheme("https", c.deployment_scheme, c.host), c.scheme) << c.deployment_scheme << " " << c.host;
  }
  // A page the product addresses over plain HTTP stays so.
  EXPECT_EQ(WebPageScheme("http", "", "www.corvanta.com"), "http");
}

TEST(ProductConfig, ColoursOfProductAndBase) {
  const ThemeColors theme = GetThemeColors();
  EXPECT_EQ(theme[0], 0xA74747u);
  EXPECT_EQ(theme[7], 0xD77DD7u);
  EXPECT_EQ(theme[8], 0xFFE9E9u);
  EXPECT_EQ(GetAccentColors(), (AccentColors{0xE58C19, 0xBFBFBF, 0x373737, 0x373737}));
  // OtherProduct overrides no colours, so it shows ProductConfigBase's theme.
  OtherProduct base;
  EXPECT_EQ(base.GetThemeColors()[0], 0x048FF1u);
  EXPECT_EQ(base.GetThemeColors()[8], 0xC7EDFFu);
}

}  // namespace
}  // namespace core
