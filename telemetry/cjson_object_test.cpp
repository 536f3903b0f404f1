/*
 * Checks CJsonObject through its public interface with GoogleTest: member order and repeated
 * names, exact printing of wide integers, type-strict getters, rejection of malformed text, and
 * replacing and masking of members.
 */
#include "telemetry/cjson_object.h"

#include <gtest/gtest.h>

#include <limits>

namespace telemetry {
namespace {

// GetString returns the first "zeta", while Keys lists both occurrences.
TEST(CJsonObject, KeepsInsertionOrderAndAppendsRepeatedNames) {
  CJsonObject o;
  o.AddString("zeta", "1");
  o.AddInt("alpha", -2);
  o.AddString("zeta", "again");
  CJsonObject inner;
  inner.AddBool("res", true);
  o.AddObject("result", inner);
  EXPECT_EQ(o.ToString(), R"({"zeta":"1","alpha":-2,"zeta":"again","result":{"res":true}})");
  std::string first;
  ASSERT_TRUE(o.GetString("zeta", first));
  EXPECT_EQ(first, "1");
  EXPECT_EQ(o.Keys(), (std::vector<std::string>{"zeta", "alpha", "zeta", "result"}));
}

// Reading "big" back goes through the raw-node path of GetInt; a double would round 2^53 + 1 down
// to 2^53.
TEST(CJsonObject, WritesLargeIntegersWithTheirExactDigits) {
  CJsonObject o;
  o.AddInt64("big", 9007199254740993LL);  // 2^53 + 1 is not a double
  o.AddInt64("negative", std::numeric_limits<std::int64_t>::min());
  o.AddUint("unsigned", 4294967295u);
  o.AddInt("int", std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(o.ToString(),
            R"({"big":9007199254740993,"negative":-9223372036854775808,"unsigned":4294967295,"int":-2147483648})");
  std::int64_t value = 0;
  ASSERT_TRUE(o.GetInt("big", value));
  EXPECT_EQ(value, 9007199254740993LL);
}

// Each getter fails on a member of another JSON type instead of converting it; array item 1 is an
// object, so GetItemString fails, and index 2 is past the end.
TEST(CJsonObject, ReadsOnlyMembersOfTheRightType) {
  const CJsonObject o(R"({"res":1,"ok":true,"n":2.5,"s":"x","obj":{},"arr":["a",{"item":"b"}]})");
  ASSERT_TRUE(o.IsObject());
  bool flag = false;
  EXPECT_FALSE(o.GetBool("res", flag)) << "the number 1 is not the boolean true";
  EXPECT_TRUE(o.GetBool("ok", flag));
  EXPECT_TRUE(flag);
  std::int64_t number = 0;
  EXPECT_FALSE(o.GetInt("n", number));
  EXPECT_FALSE(o.GetInt("s", number));
  std::string text;
  EXPECT_FALSE(o.GetString("res", text));
  CJsonObject sub;
  EXPECT_FALSE(o.GetObject("arr", sub));
  ASSERT_TRUE(o.GetArray("arr", sub));
  EXPECT_EQ(sub.ArraySize(), 2u);
  EXPECT_TRUE(sub.GetItemString(0, text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(sub.GetItemString(1, text));
  EXPECT_FALSE(sub.GetItem(2, sub));
  EXPECT_FALSE(o.Has("missing"));
}

// Covers empty input, truncation, a missing value, markup and trailing text; a failed parse leaves
// no value, so writes fail as well.
TEST(CJsonObject, RejectsTextThatIsNotJson) {
  for (const char* text : {"", "{", "{\"a\":}", "<html></html>", "{\"a\":1} trailing"}) {
    CJsonObject o(text);
    EXPECT_FALSE(o.IsValid()) << text;
    EXPECT_FALSE(o.LastError().empty());
    EXPECT_EQ(o.ToString(), "");
    EXPECT_FALSE(o.AddString("k", "v"));
  }
}

// The masking predicate matches "token_id" inside the nested object and replaces the whole
// "token_list" array, while "keep" is untouched.
TEST(CJsonObject, ReplacesMembersAndMasksNamedOnesAtEveryDepth) {
  CJsonObject o(R"({"user_info":{"email":"old","token_id":"t1"},"token_list":["t1","t2"],"keep":"x"})");
  CJsonObject user;
  ASSERT_TRUE(o.GetObject("user_info", user));
  ASSERT_TRUE(user.ReplaceString("email", "new@example.org"));
  EXPECT_FALSE(user.ReplaceString("missing", "x"));
  EXPECT_FALSE(user.LastError().empty());
  ASSERT_TRUE(o.Replace("user_info", user));
  o.ReplaceMembersWhere([](std::string_view name) { return name.find("token") != std::string_view::npos; }, "***");
  EXPECT_EQ(o.ToString(),
            R"({"user_info":{"email":"new@example.org","token_id":"***"},"token_list":"***","keep":"x"})");
}

}  // namespace
}  // namespace telemetry
