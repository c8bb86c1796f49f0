#include "base/program_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramArguments, ReplayFileAndPace) {
  const struct {
    std::vector<std::string> arguments;
    std::string file;
    bool paced;
  } cases[] = {
      {{}, "", false},
      {{"/replay", "C:\\e2e data\\x.pcap"}, "C:\\e2e data\\x.pcap", false},
      {{"/paced", "/REPLAY", "x.pcap"}, "x.pcap", true},
      {{"/Replay", "x.pcap", "/Paced"}, "x.pcap", true},
      {{"/replay", "/paced"}, "/paced", false},  // the file, not the switch
      {{"/replay", "a.pcap", "/replay", "b.pcap"}, "a.pcap", false},
      {{"/replay", "", "/replay", "b.pcap"}, "b.pcap", false},
      {{"/paced"}, "", false},  // live capture keeps no pace
      {{"/paced", "/replay"}, "", false},
      {{"replay", "x.pcap", "-paced"}, "", false},
  };
  for (const auto& c : cases) {
    const base::ProgramArguments read = base::ReadProgramArguments(c.arguments);
    EXPECT_EQ(read.replay_file, c.file) << testing::PrintToString(c.arguments);
    EXPECT_EQ(read.paced, c.paced) << testing::PrintToString(c.arguments);
  }
}

}  // namespace
