#include "metrics/metrics_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "metrics/metrics_settings.h"

namespace {

using metrics::EscapeLabelValue;

TEST(MetricsText, LabelValuesAreEscapedAndMadeUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"LAN", "LAN"},
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"two\nlines", "two\\nlines"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},                            // valid UTF-8 stays
      {"caf\xE9", "caf\xEF\xBF\xBD"},                            // a Latin-1 byte is no UTF-8
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // outside the BMP
      {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},            // a sequence cut short
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeLabelValue(c.in), c.out) << c.in;
}

TEST(MetricsText, EveryFamilyHasHelpAndTypeBeforeItsSamples) {
  metrics::MetricsSnapshot snapshot;
  snapshot.version = "1.8.0";
  snapshot.start_time_seconds = 1700000000;
  snapshot.filters.push_back({"a\"b\\c", 10, 20, true, false});
  snapshot.interfaces.push_back({"eth0", 7, 1, true});
  snapshot.alerts.push_back({"Quota", 3});
  const std::string text = metrics::FormatMetrics(snapshot);

  const char* expected[] = {
      "# HELP flowtab_filter_bytes_total ",
      "# TYPE flowtab_filter_bytes_total counter\n",
      "flowtab_filter_bytes_total{filter=\"a\\\"b\\\\c\",direction=\"upload\"} 10\n",
      "flowtab_filter_bytes_total{filter=\"a\\\"b\\\\c\",direction=\"download\"} 20\n",
      "# TYPE flowtab_filter_enabled gauge\nflowtab_filter_enabled{filter=\"a\\\"b\\\\c\"} 1\n",
      "# TYPE flowtab_filter_active gauge\nflowtab_filter_active{filter=\"a\\\"b\\\\c\"} 0\n",
      "# TYPE flowtab_interface_packets_total counter\n"
      "flowtab_interface_packets_total{interface=\"eth0\"} 7\n",
      "flowtab_interface_dropped_packets_total{interface=\"eth0\"} 1\n",
      "flowtab_interface_monitored{interface=\"eth0\",mode=\"all\"} 1\n",
      "# TYPE flowtab_alert_fired_total counter\nflowtab_alert_fired_total{alert=\"Quota\"} 3\n",
      "flowtab_build_info{version=\"1.8.0\"} 1\n",
      "# TYPE flowtab_start_time_seconds gauge\nflowtab_start_time_seconds 1700000000\n",
  };
  size_t at = 0;
  for (const char* piece : expected) {
    const size_t found = text.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\n" << text;
    at = found;
  }
  EXPECT_EQ(text.back(), '\n');
}

TEST(MetricsSettings, ImageRoundTripsAndShortFilesKeepDefaults) {
  metrics::MetricsSettings settings;
  settings.enabled = true;
  settings.scope = metrics::MetricsScope::kNetwork;
  settings.port = 9999;
  const std::string token = metrics::MakeAccessToken();
  ASSERT_EQ(token.size(), 43u);
  EXPECT_TRUE(metrics::IsTokenText(token));
  EXPECT_NE(token, metrics::MakeAccessToken());
  ASSERT_TRUE(metrics::SetAccessToken(settings, token));

  uint8_t image[metrics::kMetricsSettingsBytes];
  metrics::EncodeMetricsSettings(settings, image);
  // The token is in the file only protected.
  const std::string bytes(reinterpret_cast<const char*>(image), sizeof image);
  EXPECT_EQ(bytes.find(token), std::string::npos);
  EXPECT_EQ(bytes.compare(4, 4, "\x01P1:"), 0);
  const metrics::MetricsSettings back =
      metrics::DecodeMetricsSettings(image, metrics::kMetricsSettingsBytes);
  EXPECT_EQ(back, settings);
  std::string clear;
  EXPECT_EQ(metrics::ReadAccessToken(back, clear), metrics::TokenState::kReadable);
  EXPECT_EQ(clear, token);
  EXPECT_EQ(metrics::ServeModeOf(back, clear), metrics::ServeMode::kNetwork);
  EXPECT_EQ(clear, token);

  // Only the first two bytes: the port and the token stay the defaults, and a
  // network endpoint without a token is not served.
  metrics::MetricsSettings shortened = metrics::DecodeMetricsSettings(image, 2);
  EXPECT_TRUE(shortened.enabled);
  EXPECT_EQ(shortened.port, metrics::kDefaultMetricsPort);
  EXPECT_EQ(metrics::ReadAccessToken(shortened, clear), metrics::TokenState::kNone);
  EXPECT_EQ(metrics::ServeModeOf(shortened, clear), metrics::ServeMode::kNetworkWithoutToken);

  // Damage: port 0 and an unknown scope are taken as the defaults.
  image[1] = 7;
  image[2] = image[3] = 0;
  const metrics::MetricsSettings damaged =
      metrics::DecodeMetricsSettings(image, metrics::kMetricsSettingsBytes);
  EXPECT_EQ(damaged.scope, metrics::MetricsScope::kThisComputer);
  EXPECT_EQ(damaged.port, metrics::kDefaultMetricsPort);
  EXPECT_EQ(metrics::ServeModeOf(damaged, clear), metrics::ServeMode::kThisComputer);
  EXPECT_TRUE(clear.empty());  // no token where none is needed
  metrics::MetricsSettings off = damaged;
  off.enabled = false;
  EXPECT_EQ(metrics::ServeModeOf(off, clear), metrics::ServeMode::kOff);
}

// A token field this user cannot turn back keeps the network closed, and is kept
// as it is (it may be another user's) until a new token replaces it.
TEST(MetricsSettings, UnreadableTokenServesNothingAndIsKept) {
  metrics::MetricsSettings good;
  good.enabled = true;
  good.scope = metrics::MetricsScope::kNetwork;
  ASSERT_TRUE(metrics::SetAccessToken(good, metrics::MakeAccessToken()));
  const std::string stored = good.stored_token;
  const size_t middle = stored.size() / 2;

  // A clear token (what an earlier layout held) is not taken either: anyone who
  // may write the shared data folder could otherwise choose the token.
  std::string flipped = stored;
  flipped[middle] = flipped[middle] == 'A' ? 'B' : 'A';
  const std::string cases[] = {flipped, stored.substr(0, stored.size() - 4), stored.substr(0, 4),
                               metrics::MakeAccessToken()};
  for (const std::string& field : cases) {
    SCOPED_TRACE(field);
    uint8_t image[metrics::kMetricsSettingsBytes] = {1, 1, 0x77, 0x70};
    std::memcpy(image + 4, field.data(), field.size());
    const metrics::MetricsSettings settings =
        metrics::DecodeMetricsSettings(image, metrics::kMetricsSettingsBytes);
    std::string clear = "left over";
    EXPECT_EQ(metrics::ReadAccessToken(settings, clear), metrics::TokenState::kUnreadable);
    EXPECT_TRUE(clear.empty());
    EXPECT_EQ(metrics::ServeModeOf(settings, clear), metrics::ServeMode::kNetworkWithoutToken);
    EXPECT_TRUE(clear.empty());
    uint8_t again[metrics::kMetricsSettingsBytes];
    metrics::EncodeMetricsSettings(settings, again);
    EXPECT_EQ(std::memcmp(again, image, sizeof image), 0);

    metrics::MetricsSettings renewed = settings;
    const std::string token = metrics::MakeAccessToken();
    ASSERT_TRUE(metrics::SetAccessToken(renewed, token));
    EXPECT_EQ(metrics::ServeModeOf(renewed, clear), metrics::ServeMode::kNetwork);
    EXPECT_EQ(clear, token);
  }

  // Only a generated token's text is stored.
  metrics::MetricsSettings kept = good;
  EXPECT_FALSE(metrics::SetAccessToken(kept, "short"));
  EXPECT_FALSE(metrics::SetAccessToken(kept, std::string(43, ' ')));
  EXPECT_EQ(kept.stored_token, stored);
}

}  // namespace
