#include "glpanel/form_timers.h"

#include <gtest/gtest.h>

namespace {

TEST(FormTimers, TicksAreCoalescedAndNeverFasterThanTheMinimum) {
  FormTimers timers;
  timers.Start(1, 50, 0);
  timers.Start(2, 1, 0);  // raised to 10 ms
  timers.Start(3, 0, 0);  // interval 0: stopped
  EXPECT_TRUE(timers.TakeDue(9).empty());
  EXPECT_EQ(timers.TakeDue(10), (std::vector<GlHandle>{2}));
  EXPECT_TRUE(timers.TakeDue(15).empty());
  // A late pump gets one tick per timer, however many intervals went by.
  EXPECT_EQ(timers.TakeDue(500), (std::vector<GlHandle>{1, 2}));
  EXPECT_TRUE(timers.TakeDue(509).empty());
  EXPECT_EQ(timers.TakeDue(510), (std::vector<GlHandle>{2}));
  EXPECT_EQ(timers.TakeDue(550), (std::vector<GlHandle>{1, 2}));
  timers.Stop(1);
  EXPECT_EQ(timers.TakeDue(1000), (std::vector<GlHandle>{2}));
}

}  // namespace
