// The pause before the service starts the program again.
#include "service/restart_delay.h"

#include <gtest/gtest.h>

#include <vector>

TEST(RestartDelay, DoublesWhileTheProgramKeepsEndingAndStartsOverAfterASteadyRun) {
  // Ended quickly again and again: 1 s, doubling, held at 60 s.
  std::vector<uint32_t> delays;
  uint32_t delay = 0;
  for (int i = 0; i < 9; ++i) delays.push_back(delay = service::NextRestartDelay(delay, 500));
  EXPECT_EQ(delays,
            (std::vector<uint32_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
  // Could not be started at all: counts as a quick end.
  EXPECT_EQ(service::NextRestartDelay(4000, 0), 8000u);
  // A run just short of a minute still doubles; a minute or more starts over.
  EXPECT_EQ(service::NextRestartDelay(60000, 59999), 60000u);
  EXPECT_EQ(service::NextRestartDelay(16000, 59999), 32000u);
  EXPECT_EQ(service::NextRestartDelay(60000, 60000), 1000u);
  EXPECT_EQ(service::NextRestartDelay(8000, 3600000), 1000u);
}
