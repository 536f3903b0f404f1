#include "download/endgame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace download {
namespace {

const std::string kFast = "http://a:1/download/d/f";
const std::string kSlow = "http://b:2/download/d/f";
const std::string kOther = "http://c:3/download/d/f";

DownloadItem Range(std::int32_t id, const std::string& url, std::int32_t state, std::int64_t start,
                   std::int64_t position, std::int64_t end, std::uint32_t speed = 0) {
  DownloadItem item;
  item.id = id;
  item.url = url;
  item.state = state;
  item.start = start;
  item.position = position;
  item.end = end;
  item.speed = speed;
  return item;
}

TEST(EndgameThreads, PicksASlowRangeWhenNothingCanBeSplit) {
  struct Case {
    const char* what;
    std::int64_t slow_position;  // bytes the slow range (0 .. 399999) has after 2 s
    std::int64_t slow_end;
    std::int32_t fast_state;  // the fast mirror's range
    std::uint32_t now;
    bool picked;
  } cases[] = {
      {"slow and steady", 1000, 399999, E_Status_Succeed, 2000, true},
      {"sent nothing at all", 0, 399999, E_Status_Succeed, 2000, true},
      {"can still be split", 1000, 999999, E_Status_Succeed, 2000, false},
      {"the fast mirror is busy", 1000, 399999, E_Status_Runing, 2000, false},
      {"too young to judge", 100, 399999, E_Status_Succeed, 500, false},
      {"nearly as fast as the idle mirror", 390000, 399999, E_Status_Succeed, 2000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RangeTable items;
    items[0] = Range(0, kFast, c.fast_state, 400000, 800000, 800000 + 100, 20000000);
    items[1] = Range(1, kSlow, E_Status_Runing, 0, c.slow_position, c.slow_end, 500);
    items[0].last_data_tick = c.now;  // both still send
    items[1].last_data_tick = c.now;
    Endgame endgame;
    const auto copies = endgame.Pick(items, c.now, Endgame::Params{}, {}, {});
    ASSERT_EQ(copies.size(), c.picked ? 1u : 0u);
    if (c.picked) {
      EXPECT_EQ(copies[0].original, 1);
      EXPECT_EQ(copies[0].url, kFast);
      EXPECT_EQ(copies[0].from, c.slow_position);
    }
  }
}

TEST(EndgameThreads, AnIdleMirrorIsJudgedByWhatItsRangesReceivedNotByItsLatestBlock) {
  // The idle mirror's latest block came in a burst (20 MB/s); its range received 400000 bytes
  // over idle_ms. The slow range received 1000 bytes in 2 s and has 399000 left: 798 s.
  struct Case {
    const char* what;
    std::uint32_t idle_ms;
    bool picked;
  } cases[] = {
      {"at 100 kB/s the idle mirror needs 4 s", 4000, true},
      {"at 1 kB/s it would need 399 s, not a quarter of the slow range's time", 400000, false},
  };
  constexpr std::uint32_t kNow = 500000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RangeTable items;
    items[0] = Range(0, kFast, E_Status_Succeed, 400000, 800000, 800000, 20000000);
    items[0].last_data_tick = items[0].end_tick = 1000 + c.idle_ms;
    items[0].start_tick = 1000;
    items[1] = Range(1, kSlow, E_Status_Runing, 0, 1000, 399999, 500);
    items[1].start_tick = kNow - 2000;
    items[1].last_data_tick = kNow;
    Endgame endgame;
    EXPECT_EQ(endgame.Pick(items, kNow, Endgame::Params{}, {}, {}).size(), c.picked ? 1u : 0u);
  }
}

TEST(EndgameThreads, EachIdleMirrorTakesOneCopyAndExcludedMirrorsNone) {
  RangeTable items;
  items[0] = Range(0, kFast, E_Status_Succeed, 0, 100, 99, 20000000);
  items[1] = Range(1, kOther, E_Status_Succeed, 100, 200, 199, 10000000);
  items[2] = Range(2, kSlow, E_Status_Runing, 200, 300, 300000, 100);
  items[2].last_data_tick = 3000;  // still sending, slowly
  items[3] = Range(3, kSlow, E_Status_Runing, 300001, 300001, 600000, 100);  // nothing at all: slowest
  Endgame endgame;
  const auto copies = endgame.Pick(items, 3000, Endgame::Params{}, {}, {});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].original, 3);
  EXPECT_EQ(copies[0].url, kFast);
  EXPECT_EQ(copies[1].original, 2);
  EXPECT_EQ(copies[1].url, kOther);

  Endgame excluding;
  const auto left = excluding.Pick(items, 3000, Endgame::Params{}, {kFast}, {1});
  EXPECT_TRUE(left.empty());
}

TEST(EndgameThreads, ARangeThatStoppedSendingGetsItsCopyAtOnce) {
  // At 4 s: a slow range (kSlow, 0 .. 399999) and a range of kOther that can still be split.
  // The slow range either still sends (its last block just now) or sent nothing for 3 s.
  struct Case {
    const char* what;
    bool slow_sends;
    std::int32_t fast_state;  // kFast's range
    std::set<std::int32_t> unsplittable;
    std::int32_t copied;  // the original of the one copy, -1 for none
    std::string url;
  } cases[] = {
      {"stopped: a copy at once, beside a range that can still be split", false, E_Status_Succeed, {}, 1, kFast},
      {"stopped, no mirror idle: from the mirror that delivers soonest", false, E_Status_Runing, {}, 1, kOther},
      {"still sending: it waits for the split", true, E_Status_Succeed, {}, -1, ""},
      {"a repair never holds the others back", true, E_Status_Succeed, {2}, 1, kFast},
  };
  constexpr std::uint32_t kNow = 4000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RangeTable items;
    items[0] = Range(0, kFast, c.fast_state, 400000, 800000, c.fast_state == E_Status_Runing ? 900000 : 800000,
                     20000000);
    items[0].last_data_tick = kNow;
    items[1] = Range(1, kSlow, E_Status_Runing, 0, 1000, 399999, 500);
    items[1].last_data_tick = c.slow_sends ? kNow : 1000;
    // Sends well (its mirror vouches for 1 MB/s), with 2 MB left: a split would serve it.
    items[2] = Range(2, kOther, E_Status_Runing, 1000000, 3000000, 5000000, 1000000);
    items[2].start_tick = 2000;
    items[2].last_data_tick = kNow;
    Endgame endgame;
    const auto copies = endgame.Pick(items, kNow, Endgame::Params{}, {}, {}, c.unsplittable);
    ASSERT_EQ(copies.size(), c.copied < 0 ? 0u : 1u);
    if (c.copied >= 0) {
      EXPECT_EQ(copies[0].original, c.copied);
      EXPECT_EQ(copies[0].url, c.url);
      EXPECT_EQ(copies[0].from, 1000);
    }
  }
}

// An original 0 .. 9999 at 4000 and its copy from 4000.
class EndgameRaceThreads : public testing::Test {
 protected:
  EndgameRaceThreads() {
    items_[1] = Range(1, kSlow, E_Status_Runing, 0, 4000, 9999);
    items_[2] = Range(2, kFast, E_Status_Runing, 4000, 4000, 9999);
    endgame_.Paired(1, 2);
  }
  // What a write of the range does: the bytes it writes [first, first + count).
  std::pair<std::int64_t, std::uint64_t> Write(std::int32_t id, std::uint64_t length) {
    const auto plan = endgame_.BeforeWrite(items_, id, length);
    const std::int64_t first = items_[id].position + static_cast<std::int64_t>(plan.skip);
    items_[id].position += static_cast<std::int64_t>(length);
    endgame_.AfterWrite(items_, id);
    return {first, length - plan.skip};
  }
  RangeTable items_;
  Endgame endgame_;
};

TEST_F(EndgameRaceThreads, TheCopyTakesOverWhereTheOriginalStands) {
  EXPECT_TRUE(endgame_.Racing(1));
  EXPECT_EQ(Write(1, 2000), std::make_pair(std::int64_t{4000}, std::uint64_t{2000}));  // original to 6000
  // The copy's first 1000 bytes are the original's already: dropped.
  EXPECT_EQ(Write(2, 1000).second, 0u);
  EXPECT_EQ(items_[1].state, E_Status_Runing);
  // The next block crosses 6000: the copy writes from there and the original stops there.
  const auto plan = endgame_.BeforeWrite(items_, 2, 2000);
  EXPECT_EQ(plan.skip, 1000u);
  EXPECT_EQ(plan.took_over, 1);
  EXPECT_EQ(items_[1].end, 5999);
  EXPECT_EQ(items_[1].state, E_Status_StopByDispatch);
  EXPECT_FALSE(endgame_.Racing(1));
  EXPECT_FALSE(endgame_.Racing(2));
  // From here the copy is an ordinary range.
  items_[2].position += 2000;
  EXPECT_EQ(endgame_.BeforeWrite(items_, 2, 500).skip, 0u);
}

TEST_F(EndgameRaceThreads, TheOriginalReachingItsEndFirstStopsTheCopy) {
  Write(1, 3000);
  EXPECT_EQ(Write(2, 3000).second, 0u);  // all below the original: dropped
  Write(1, 3000);
  EXPECT_EQ(items_[2].state, E_Status_StopByDispatch);
  EXPECT_EQ(items_[1].state, E_Status_Runing);
  EXPECT_FALSE(endgame_.Racing(1));
}

TEST_F(EndgameRaceThreads, AFailedOriginalLeavesItsRestToTheCopy) {
  Write(1, 2000);
  items_[1].state = E_Status_Fail;
  EXPECT_EQ(endgame_.TransferEnded(items_, 1), 2);
  EXPECT_EQ(items_[1].state, E_Status_StopByFail);
  // The copy still drops what the original wrote, then writes the rest.
  EXPECT_EQ(Write(2, 1500).second, 0u);
  EXPECT_EQ(Write(2, 1000), std::make_pair(std::int64_t{6000}, std::uint64_t{500}));
}

TEST_F(EndgameRaceThreads, ACopyThatFailsBeforeTakingOverRestartsAtTheOriginalsEnd) {
  Write(1, 2000);
  items_[1].state = E_Status_Fail;
  endgame_.TransferEnded(items_, 1);
  items_[2].position = 4500;
  items_[2].state = E_Status_Fail;
  EXPECT_EQ(endgame_.TransferEnded(items_, 2), -1);
  // What is left to fetch again begins where the original stopped.
  EXPECT_EQ(items_[2].position, 6000);
}

TEST_F(EndgameRaceThreads, ACopyThatFailsOrStallsIsAbandoned) {
  items_[2].state = E_Status_Fail;
  EXPECT_EQ(endgame_.TransferEnded(items_, 2), 1);
  EXPECT_EQ(items_[2].state, E_Status_StopByDispatch);
  EXPECT_EQ(items_[1].state, E_Status_Runing);
  EXPECT_FALSE(endgame_.Racing(1));

  items_[3] = Range(3, kOther, E_Status_Runing, 4000, 4000, 9999);
  items_[3].last_data_tick = 1000;
  endgame_.Paired(1, 3);
  EXPECT_TRUE(endgame_.AbandonStalled(items_, 1500, 1000).empty());
  EXPECT_EQ(endgame_.AbandonStalled(items_, 2000, 1000), std::vector<std::int32_t>({3}));
  EXPECT_EQ(items_[3].state, E_Status_StopByDispatch);
  EXPECT_FALSE(endgame_.Racing(1));
}

}  // namespace
}  // namespace download
