/*
 * Pins down the exact machine-id texts by feeding fixed adapter lists through a fake source.
 * FakeAdapters replays queued answers and counts the queries, which lets the cache test see when
 * ComputeMachineId asks for the list again and when MachineIdCache keeps its id. The run-id test
 * checks only freshness and form, since a GUID cannot be predicted.
 */
#include "telemetry/machine_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>

namespace telemetry {
namespace {

using Adapters = std::vector<platform::NetworkAdapter>;

// ComputeMachineId reads only the address and the physical flag, so the name does not affect any
// id.
platform::NetworkAdapter Adapter(std::array<std::uint8_t, 6> address, bool physical) {
  return {"eth", address, physical};
}

// Answers the queued lists in turn (the last one again when the queue runs out) and counts the
// queries.
class FakeAdapters : public IAdapterSource {
 public:
  explicit FakeAdapters(std::deque<std::optional<Adapters>> answers) : answers_(std::move(answers)) {}
  std::optional<Adapters> ListAdapters() override {
    ++queries;
    // The front is copied before any pop, and the last answer is never popped. The queue therefore
    // never empties, provided it was built with at least one entry.
    auto answer = answers_.front();
    if (answers_.size() > 1) answers_.pop_front();
    return answer;
  }
  int queries = 0;

 private:
  std::deque<std::optional<Adapters>> answers_;
};

constexpr std::array<std::uint8_t, 6> kA{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};       // 00-1a-2b-3c-4d-5e
constexpr std::array<std::uint8_t, 6> kB{0xb8, 0x27, 0xeb, 0x01, 0x02, 0x03};       // b8-27-eb-01-02-03
constexpr std::array<std::uint8_t, 6> kVbox{0x08, 0x00, 0x27, 0xaa, 0xbb, 0xcc};    // VirtualBox, lower case
// Its text is 00-0c-29 in lower case, while the prefix list spells it 00-0C-29, so this address
// counts as an ordinary adapter.
constexpr std::array<std::uint8_t, 6> kVmware{0x00, 0x0c, 0x29, 0x11, 0x22, 0x33};  // "00-0C-29" never matches
constexpr std::array<std::uint8_t, 6> kVmware2{0x00, 0x50, 0x56, 0x44, 0x55, 0x66};
constexpr std::array<std::uint8_t, 6> kC{0x02, 0x42, 0xac, 0x11, 0x00, 0x02};

TEST(MachineIdentity, MacTextsAreLowerCaseWithDashes) {
  EXPECT_EQ(MacText(kA), "00-1a-2b-3c-4d-5e");
  EXPECT_EQ(MacText({0xFF, 0xEE, 0x0D, 0x0C, 0x0B, 0x0A}), "ff-ee-0d-0c-0b-0a");
}

TEST(MachineIdentity, ComputesTheFamilysIdFromTheAdapterList) {
  struct Case {
    const char* name;
    Adapters adapters;
    const char* id;
  } cases[] = {
      {"physical adapters are sorted whatever the list order",
       {Adapter(kB, true), Adapter(kA, true)},
       "00-1a-2b-3c-4d-5e:b8-27-eb-01-02-03"},
      {"only physical adapters count when there are any",
       {Adapter(kC, false), Adapter(kB, true), Adapter(kVbox, false)},
       "b8-27-eb-01-02-03"},
      {"without physical adapters the first three are taken",
       {Adapter(kC, false), Adapter(kB, false), Adapter(kA, false), Adapter(kVmware2, false)},
       "00-1a-2b-3c-4d-5e:02-42-ac-11-00-02:b8-27-eb-01-02-03"},
      {"the first adapter is taken even when it is a virtual machine's", {Adapter(kVbox, false)}, "08-00-27-aa-bb-cc"},
      {"once a lower-case prefix is in the text, later adapters are left out",
       {Adapter(kVbox, false), Adapter(kA, false), Adapter(kB, false)},
       "08-00-27-aa-bb-cc"},
      {"the prefix is looked for in the text taken so far, not in the adapter's own address",
       {Adapter(kA, false), Adapter(kVmware2, false), Adapter(kB, false)},
       "00-1a-2b-3c-4d-5e:00-50-56-44-55-66"},
      {"prefixes with upper-case letters never match",
       {Adapter(kVmware, false), Adapter(kA, false), Adapter(kB, false)},
       "00-0c-29-11-22-33:00-1a-2b-3c-4d-5e:b8-27-eb-01-02-03"},
  };
  for (auto& c : cases) {
    // The braces build a one-entry deque, so every query returns this same list.
    FakeAdapters source({c.adapters});
    EXPECT_EQ(ComputeMachineId(source), c.id) << c.name;
  }
}

TEST(MachineIdentity, AnEmptyIdIsComputedAgainOnTheNextCall) {
  // Trace: the first Get fails at once (query 1). The second gets an empty list, has neither id
  // nor first three, and asks again for the fallback, which is also empty (queries 2 and 3). The
  // third gets two physical adapters, sorted into one id (query 4).
  FakeAdapters source({std::nullopt, Adapters{}, Adapters{}, Adapters{Adapter(kB, true), Adapter(kA, true)}});
  MachineIdCache cache;
  EXPECT_EQ(cache.Get(source), "") << "the adapter query failed";
  EXPECT_EQ(source.queries, 1);
  EXPECT_EQ(cache.Get(source), "") << "no adapters: the list is asked a second time for the fallback";
  EXPECT_EQ(source.queries, 3);
  EXPECT_EQ(cache.Get(source), "00-1a-2b-3c-4d-5e:b8-27-eb-01-02-03");
  EXPECT_EQ(source.queries, 4);
  EXPECT_EQ(cache.Get(source), "00-1a-2b-3c-4d-5e:b8-27-eb-01-02-03");
  EXPECT_EQ(source.queries, 4) << "a non-empty id is kept";
}

TEST(MachineIdentity, RunIdsAreFreshUpperCaseHex) {
  const std::string a = NewRunId();
  const std::string b = NewRunId();
  EXPECT_NE(a, b);
  for (const std::string& id : {a, b}) {
    ASSERT_EQ(id.size(), 32u);
    for (char c : id) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << id;
  }
}

}  // namespace
}  // namespace telemetry
