#include "telemetry/url_selector.h"

#include <gtest/gtest.h>

namespace telemetry {
namespace {

const std::map<std::string, std::string> kProduction = {
    {"*", "https://api/"}, {"ENU", "https://us/"}, {"GER", "https://de/"}, {"JPN", "https://jp/"}};

// The keys of the entries a client would try, in order, when every attempt fails.
std::vector<std::string> AttemptOrder(UrlSelector& selector) {
  std::vector<std::string> order;
  while (auto index = selector.NextIndex()) {
    order.push_back(selector.entries()[*index].key);
    selector.MarkUnavailable(*index);
  }
  return order;
}

TEST(UrlSelector, TriesTheDefaultThenThePreferredRegionThenTheRestInKeyOrder) {
  struct Case {
    const char* preferred;
    std::vector<std::string> order;
  } cases[] = {
      {"GER", {"*", "GER", "ENU", "JPN"}},
      {"JPN", {"*", "JPN", "ENU", "GER"}},
      {"ENU", {"*", "ENU", "GER", "JPN"}},
      {"XYZ", {"*", "ENU", "GER", "JPN"}},
  };
  for (const auto& c : cases) {
    UrlSelector selector(kProduction, c.preferred);
    EXPECT_EQ(AttemptOrder(selector), c.order) << c.preferred;
  }
}

TEST(UrlSelector, AppendsTheIndexNameWhenThereIsOne) {
  UrlSelector selector(kProduction, "ENU");
  EXPECT_EQ(selector.UrlAt(0), "https://api/");
  selector.SetIndexName("public_client_report");
  EXPECT_EQ(selector.UrlAt(1), "https://us/?index=public_client_report");
  EXPECT_EQ(selector.UrlAt(9), "");
}

}  // namespace
}  // namespace telemetry
