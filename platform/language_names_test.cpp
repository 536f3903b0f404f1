/*
 * Checks the id-to-name table, including the shared Croatian, Serbian and Bosnian id and ids the
 * table lacks, and that the user default follows the locale.
 */
#include "platform/language_names.h"

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

TEST(LanguageNames, NamesLanguagesAsWindowsDoes) {
  struct Case {
    std::uint16_t id;
    const char* name;
  } cases[] = {
      {0x0409, "English"}, {0x0809, "English"},  {0x0407, "German"},     {0x0C07, "German"},   {0x0411, "Japanese"},
      {0x0804, "Chinese"}, {0x0404, "Chinese"},  {0x0416, "Portuguese"}, {0x041A, "Croatian"}, {0x081A, "Serbian"},
      {0x141A, "Bosnian"}, {0x0464, "Filipino"}, {0x0000, ""},           {0x03FF, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EnglishLanguageName(c.id), c.name) << std::hex << c.id;
}

TEST(LanguageNames, TheUserDefaultFollowsTheLocale) {
  testing_support::ScopedEnv env;
  env.Set("QUILLAR_LANGID", std::nullopt);
  env.Set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(GetUserDefaultLanguageName(), "German");
  // Once QUILLAR_LANGID is set it decides over LANG, so the expected name changes from German to
  // Japanese.
  env.Set("QUILLAR_LANGID", "0x0411");
  EXPECT_EQ(GetUserDefaultLanguageName(), "Japanese");
}

}  // namespace
}  // namespace platform
