/*
 * Checks RedactSecrets against a table of inputs and expected log texts: untouched members,
 * mixed-case names at any depth, arrays masked whole, and text that is not JSON.
 */
#include "telemetry/log_redaction.h"

#include <gtest/gtest.h>

namespace telemetry {
namespace {

TEST(LogRedaction, MasksTokensAndPasswordsAtAnyDepth) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {R"({"cscode":1,"msg":"bad"})", R"({"cscode":1,"msg":"bad"})"},
      {R"({"cscode":0,"data":{"user_info":{"token_id":"s3cr3t","New_Token_Id":"n3w","email":"a@b"},"token_list":["s3cr3t"]}})",
       R"({"cscode":0,"data":{"user_info":{"token_id":"***","New_Token_Id":"***","email":"a@b"},"token_list":"***"}})"},
      {R"([{"password":"p"},{"web_token":[{"item":"x"}]}])", R"([{"password":"***"},{"web_token":"***"}])"},
      {"<html>token=s3cr3t</html>", "(25 bytes, not JSON)"},
  };
  // The input is streamed after the check, so a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(RedactSecrets(c.text), c.logged) << c.text;
}

}  // namespace
}  // namespace telemetry
