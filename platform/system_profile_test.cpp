/*
 * Tests the compatibility profile: locale names traced to language ids through the territory
 * fallback, the order of the locale variables, the override variables with the problems reported
 * for unusable values, and the default Windows version.
 */
#include "platform/system_profile.h"

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

TEST(SystemProfile, LocaleNamesMapToWindowsLanguageIds) {
  struct Case {
    const char* locale;
    std::uint16_t id;
  } cases[] = {
      {"en_US.UTF-8", 0x0409}, {"de_DE.UTF-8", 0x0407}, {"de_AT.UTF-8", 0x0C07}, {"de_BE.UTF-8", 0x0407},
      {"ja_JP.UTF-8", 0x0411}, {"zh_CN.UTF-8", 0x0804}, {"zh_TW.UTF-8", 0x0404}, {"zh_HK.UTF-8", 0x0C04},
      {"zh_SG", 0x1004},       {"pt_BR", 0x0416},       {"pt_PT.UTF-8", 0x0816}, {"es_MX.UTF-8", 0x080A},
      {"es_ES.UTF-8", 0x0C0A}, {"ca_ES.UTF-8", 0x0403}, {"ca_ES.UTF-8@valencia", 0x0403},
      {"nb_NO.UTF-8", 0x0414}, {"nn_NO", 0x0814},       {"ru_RU.KOI8-R", 0x0419}, {"sv_FI", 0x081D},
      {"fr", 0x040C},          {"DE_de", 0x0407},       {"xx_YY", 0},            {"", 0},
      // The main and regional locales of every language the setup has texts for.
      {"cs_CZ.UTF-8", 0x0405}, {"fr_CA.UTF-8", 0x0C0C}, {"fr_SN", 0x280C},       {"fr_CD", 0x240C},
      {"hu_HU.UTF-8", 0x040E}, {"it_IT.UTF-8", 0x0410}, {"it_CH", 0x0810},       {"nl_NL.UTF-8", 0x0413},
      {"nl_BE.UTF-8", 0x0813}, {"pl_PL.UTF-8", 0x0415}, {"sv_SE.UTF-8", 0x041D}, {"es_AR.UTF-8", 0x2C0A},
      {"es_CU", 0x5C0A},       {"es_US", 0x540A},       {"de_CH.UTF-8", 0x0807}, {"zh_MO", 0x1404},
      {"ru_UA.UTF-8", 0x0419}, {"pt_AO", 0x0416},       {"no_NO", 0x0414},       {"ca_AD", 0x0403},
  };
  // The cases cover codeset and modifier stripping (ca_ES@valencia), case folding (DE_de),
  // territories missing from the table that fall back to their language (de_BE, ru_UA, pt_AO,
  // ca_AD), and names with no language at all ("", xx_YY).
  for (const auto& c : cases) EXPECT_EQ(LangIdFromLocale(c.locale), c.id) << c.locale;
}

TEST(SystemProfile, SystemLanguageComesFromTheFirstLocaleVariableSet) {
  ScopedEnv env;
  env.Set("QUILLAR_LANGID", std::nullopt);
  env.Set("LC_ALL", std::nullopt);
  // With LC_ALL empty, LC_MESSAGES must win over LANG, which names a different language.
  env.Set("LC_MESSAGES", "ja_JP.UTF-8");
  env.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(GetSystemDefaultLangId(), 0x0411);
  env.Set("LC_ALL", "C");
  // C is no table language and becomes the English default.
  EXPECT_EQ(GetSystemDefaultLangId(), 0x0409);
  env.Set("LC_ALL", "klingon");
  EXPECT_EQ(GetSystemDefaultLangId(), 0x0409);
  // klingon gives the same English answer as C, but unlike C it is reported as a problem.
  EXPECT_FALSE(CompatibilityProfileProblems().empty());
}

TEST(SystemProfile, OverridesAndTheirFaults) {
  ScopedEnv env;
  env.Set("LC_ALL", "C");
  // LC_ALL=C leaves no locale problem, so the empty problem list below depends only on the three
  // overrides being valid.
  env.Set("QUILLAR_LANGID", "0x0416");
  env.Set("QUILLAR_OS_VERSION", "6.1.7601");
  env.Set("QUILLAR_OS_BITS", "32");
  EXPECT_EQ(GetSystemDefaultLangId(), 0x0416);
  EXPECT_EQ(GetOsVersion().major, 6u);
  EXPECT_EQ(GetOsVersion().minor, 1u);
  EXPECT_EQ(GetOsVersion().build, 7601u);
  EXPECT_FALSE(IsWindows64Bit());
  EXPECT_TRUE(CompatibilityProfileProblems().empty());

  env.Set("QUILLAR_LANGID", "1041");
  // Decimal is accepted as well: 1041 is 0x0411.
  EXPECT_EQ(GetSystemDefaultLangId(), 1041);

  // Values that cannot be used fall back to the defaults and are reported.
  env.Set("QUILLAR_LANGID", "0x1FFFF");
  env.Set("QUILLAR_OS_VERSION", "10.0");
  env.Set("QUILLAR_OS_BITS", "128");
  // 0x1FFFF does not fit 16 bits, so the answer comes from LC_ALL=C, which gives English.
  EXPECT_EQ(GetSystemDefaultLangId(), 0x0409);
  EXPECT_EQ(GetOsVersion().build, 19045u);
  // One problem for each of the three overrides; the C locale adds none.
  EXPECT_EQ(CompatibilityProfileProblems().size(), 3u);
}

TEST(SystemProfile, DefaultIsASupportedWindows10) {
  ScopedEnv env;
  // With the override cleared, the built-in version is expected.
  env.Set("QUILLAR_OS_VERSION", std::nullopt);
  const OsVersion v = GetOsVersion();
  EXPECT_EQ(v.major, 10u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.build, 19045u);
}

}  // namespace
}  // namespace platform
