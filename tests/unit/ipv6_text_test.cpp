#include "base/ipv6_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Ipv6Text, ReadsTheTypedFormsAndWritesTheShortOne) {
  struct Case {
    const char* typed;
    const char* shown;  // null: not an address
  } cases[] = {
      {"2001:db8::1", "2001:db8::1"},
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"::", "::"},
      {"::1", "::1"},
      {"fe80::", "fe80::"},
      {"fe80::1%3", "fe80::1"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longer run of zeros
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},     // the first of two equal runs
      {"1:2:3:4:5:6:0:8", "1:2:3:4:5:6:0:8"},  // a single zero group stays
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},  // IPv4-mapped keeps its tail
      {"64:ff9b::192.0.2.33", "64:ff9b::c000:221"},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"1::2::3", nullptr},
      {":1::2", nullptr},
      {"1::2:", nullptr},
      {"12345::", nullptr},
      {"g::1", nullptr},
      {"::10.0.0.256", nullptr},
      {"::1.2.3", nullptr},
      {"::1.2.3.4:5", nullptr},
      {"192.168.1.1", nullptr},
      {"host.example", nullptr},
      {"", nullptr},
  };
  for (const Case& k : cases) {
    base::Ipv6Address address;
    ASSERT_EQ(base::ParseIpv6(k.typed, address), k.shown != nullptr) << k.typed;
    if (k.shown != nullptr) {
      EXPECT_EQ(base::Ipv6Text(address.data()), k.shown) << k.typed;
    }
  }
}

TEST(Ipv6Text, PrefixesAndMembership) {
  base::Ipv6Address a, b;
  int bits = -1;
  ASSERT_TRUE(base::ParseIpv6Prefix("2001:db8:aa::/48", a, bits));
  EXPECT_EQ(bits, 48);
  ASSERT_TRUE(base::ParseIpv6Prefix("2001:db8::1", b, bits));
  EXPECT_EQ(bits, 128);
  EXPECT_FALSE(base::ParseIpv6Prefix("2001:db8::/129", a, bits));
  EXPECT_FALSE(base::ParseIpv6Prefix("2001:db8::/", a, bits));
  EXPECT_FALSE(base::ParseIpv6Prefix("2001:db8::/4x", a, bits));

  base::ParseIpv6("fe80::1", a);
  base::ParseIpv6("febf:ffff::1", b);
  EXPECT_TRUE(base::InIpv6Prefix(a.data(), b.data(), 10));  // both fe80::/10
  base::ParseIpv6("fec0::1", b);
  EXPECT_FALSE(base::InIpv6Prefix(a.data(), b.data(), 10));
  EXPECT_TRUE(base::InIpv6Prefix(a.data(), b.data(), 0));
  EXPECT_TRUE(base::InIpv6Prefix(a.data(), a.data(), 128));
}

}  // namespace
