#include "metrics/metrics_text.h"

#include <gtest/gtest.h>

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
  settings.token = metrics::MakeAccessToken();
  ASSERT_EQ(settings.token.size(), 43u);
  EXPECT_TRUE(metrics::IsTokenText(settings.token));
  EXPECT_NE(settings.token, metrics::MakeAccessToken());

  uint8_t image[metrics::kMetricsSettingsBytes];
  metrics::EncodeMetricsSettings(settings, image);
  EXPECT_EQ(metrics::DecodeMetricsSettings(image, metrics::kMetricsSettingsBytes), settings);

  // Only the first two bytes: the port and the token stay the defaults.
  metrics::MetricsSettings shortened = metrics::DecodeMetricsSettings(image, 2);
  EXPECT_TRUE(shortened.enabled);
  EXPECT_EQ(shortened.port, metrics::kDefaultMetricsPort);
  EXPECT_TRUE(shortened.token.empty());
  // A network endpoint without a token is not served.
  EXPECT_FALSE(metrics::ShouldServe(shortened));

  // Damage: port 0, an unknown scope, a token with a blank.
  image[1] = 7;
  image[2] = image[3] = 0;
  image[10] = ' ';
  const metrics::MetricsSettings damaged =
      metrics::DecodeMetricsSettings(image, metrics::kMetricsSettingsBytes);
  EXPECT_EQ(damaged.scope, metrics::MetricsScope::kThisComputer);
  EXPECT_EQ(damaged.port, metrics::kDefaultMetricsPort);
  EXPECT_TRUE(damaged.token.empty());
  EXPECT_TRUE(metrics::ShouldServe(damaged));
}

}  // namespace
