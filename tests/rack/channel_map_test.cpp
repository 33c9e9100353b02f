// The channel check list over a rack of three simulated meters (the first has 20 channels, so
// its slots 20..23 are grayed): every action acts on every meter and leaves each slot's active
// flag as its entry shows it.
#include "rack/channel_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rack/rack.h"
#include "support/sim_fixture.h"

namespace zerin {
namespace {

class ChannelMapTest : public testing::SimRackTest {
 protected:
  void SetUp() override {
    auto configs = simulatedRack(3);
    configs[0].channels = 20;
    for (const auto& c : configs) addMeter(c);
    DeviceSelection sel;
    sel.usbDevices = 3;
    sel.selection = {0, 1, 2};
    ASSERT_EQ(rack.OpenDevices(sel, [](const std::string&) {}), DeviceRack::OpenResult::Opened);
    map.Fill();
    ASSERT_EQ(map.totalChannels(), 72);
  }

  // What a cycle measures, what a saved setup keeps and what the list shows agree on every slot.
  void expectConsistent() {
    for (int g = 0; g < map.totalChannels(); ++g) {
      SCOPED_TRACE(g);
      EXPECT_EQ(map.state(g) == CheckState::Grayed, !map.present(g));
      if (map.present(g)) {
        EXPECT_EQ(map.active(g), map.state(g) == CheckState::Ticked);
        EXPECT_EQ(map.measured(g), map.state(g) == CheckState::Ticked);
      }
    }
  }
  std::vector<int> ticked() const {
    std::vector<int> slots;
    for (int g = 0; g < map.totalChannels(); ++g)
      if (map.state(g) == CheckState::Ticked) slots.push_back(g);
    return slots;
  }
  static std::vector<int> slots(int first, int last, std::vector<int> more = {}) {
    std::vector<int> s;
    for (int g = first; g <= last; ++g) s.push_back(g);
    s.insert(s.end(), more.begin(), more.end());
    return s;
  }

  DeviceRack rack;
  ChannelMap map{rack};
};

TEST_F(ChannelMapTest, EveryActionReachesEveryMeterAndKeepsTheActiveFlags) {
  std::vector<int> presentSlots = slots(0, 19, slots(24, 71));
  struct Case {
    const char* name;
    std::function<void(ChannelMap&)> act;
    std::vector<int> ticked;
  } cases[] = {
      {"Uncheck All", [](ChannelMap& m) { m.CheckAll(false); }, {}},
      {"Check All", [](ChannelMap& m) { m.CheckAll(true); }, presentSlots},
      {"Uncheck Selected on three meters",
       [](ChannelMap& m) {
         m.CheckAll(true);
         m.CheckSelected({2, 30, 60}, false);
       },
       [&] {
         std::vector<int> s;
         for (int g : presentSlots)
           if (g != 2 && g != 30 && g != 60) s.push_back(g);
         return s;
       }()},
      {"Check Selected on the last meter",
       [](ChannelMap& m) {
         m.CheckAll(false);
         m.CheckSelected({50, 71}, true);
       },
       {50, 71}},
      {"the second meter's box",
       [](ChannelMap& m) {
         m.CheckAll(false);
         m.CheckMeter(1, true);
       },
       slots(24, 47)},
      {"the first meter's box off",
       [](ChannelMap& m) {
         m.CheckAll(true);
         m.CheckMeter(0, false);
       },
       slots(24, 71)},
      {"a typed list",
       [](ChannelMap& m) {
         std::string error;
         ASSERT_TRUE(m.ChooseList(" 1-24, 49 - 50,72", error)) << error;
       },
       slots(0, 19, {48, 49, 71})},
      {"channels beyond a sheet",
       [](ChannelMap& m) {
         m.CheckAll(true);
         m.UntickFrom(40);
       },
       slots(0, 19, slots(24, 39))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(map);
    EXPECT_EQ(ticked(), c.ticked);
    expectConsistent();
  }
}

TEST_F(ChannelMapTest, TheMeterBoxShowsHowItsChannelsStand) {
  map.CheckAll(true);
  EXPECT_EQ(map.meterState(0), CheckState::Ticked) << "grayed slots do not count";
  map.Click(30, CheckState::Unticked);
  EXPECT_EQ(map.meterState(1), CheckState::Grayed);
  map.CheckMeter(2, false);
  EXPECT_EQ(map.meterState(2), CheckState::Unticked);
}

TEST_F(ChannelMapTest, ATypedListIsTakenWholeOrNotAtAll) {
  ASSERT_TRUE([&] {
    std::string e;
    return map.ChooseList("3,5-7", e);
  }());
  const std::vector<int> before = ticked();
  struct Case {
    const char* text;
    const char* reason;
  } refused[] = {
      {"0", "channel 0 is not on this rack (CH1 to CH72)"},
      {"1-73", "channel 73 is not on this rack (CH1 to CH72)"},
      {"9-4", "the range \"9-4\" runs backwards"},
      {"1,x", "\"x\" is not a channel number or a range such as 1-24"},
      {"1--3", "\"1--3\" is not a channel number or a range such as 1-24"},
      {"-5", "\"-5\" is not a channel number or a range such as 1-24"},
      {"99999999", "\"99999999\" is not a channel number or a range such as 1-24"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(map.ChooseList(c.text, error));
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(ticked(), before);
  }
  // What is ticked reads back as a list that chooses the same channels.
  map.CheckAll(true);
  map.CheckSelected({30, 31, 70}, false);
  const std::string list = map.tickedList();
  EXPECT_EQ(list, "1-20,25-30,33-70,72");
  map.CheckAll(false);
  std::string error;
  ASSERT_TRUE(map.ChooseList(list, error)) << error;
  EXPECT_EQ(map.tickedList(), list);
  expectConsistent();
}

}  // namespace
}  // namespace zerin
