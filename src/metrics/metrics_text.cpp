#include "metrics/metrics_text.h"

namespace metrics {
namespace {

// The length of the valid UTF-8 sequence at text[i], 0 when none starts there
// (overlong forms, surrogates and values above U+10FFFF are not valid).
int Utf8SequenceLength(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  int length;
  uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000) || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF))
    return 0;
  return length;
}

void Family(std::string& out, const char* name, const char* type, const char* help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// One sample: name{labels} value. labels holds ready pairs without the braces.
void Sample(std::string& out, const char* name, const std::string& labels, uint64_t value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

std::string Label(const char* name, const std::string& value) {
  return std::string(name) + "=\"" + EscapeLabelValue(value) + "\"";
}

}  // namespace

std::string EscapeLabelValue(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else if (int length = Utf8SequenceLength(value, i); length > 0) {
      out.append(value, i, static_cast<size_t>(length));
      i += static_cast<size_t>(length);
      continue;
    } else {
      out += "\xEF\xBF\xBD";
    }
    ++i;
  }
  return out;
}

std::string FormatMetrics(const MetricsSnapshot& snapshot) {
  std::string out;
  out.reserve(256 + snapshot.filters.size() * 220);

  Family(out, "flowtab_filter_bytes_total", "counter",
         "Bytes the Filter counted since its statistics began.");
  for (const FilterFigures& filter : snapshot.filters) {
    const std::string name = Label("filter", filter.name);
    Sample(out, "flowtab_filter_bytes_total", name + ",direction=\"upload\"", filter.upload);
    Sample(out, "flowtab_filter_bytes_total", name + ",direction=\"download\"", filter.download);
  }
  Family(out, "flowtab_filter_enabled", "gauge", "1 when the Filter is enabled.");
  for (const FilterFigures& filter : snapshot.filters)
    Sample(out, "flowtab_filter_enabled", Label("filter", filter.name), filter.enabled ? 1 : 0);
  Family(out, "flowtab_filter_active", "gauge",
         "1 while the Filter counts: enabled and inside its active time.");
  for (const FilterFigures& filter : snapshot.filters)
    Sample(out, "flowtab_filter_active", Label("filter", filter.name), filter.active ? 1 : 0);

  Family(out, "flowtab_interface_packets_total", "counter",
         "Packets read from the monitored interface since its capture started.");
  for (const InterfaceFigures& entry : snapshot.interfaces)
    Sample(out, "flowtab_interface_packets_total", Label("interface", entry.name), entry.packets);
  Family(out, "flowtab_interface_dropped_packets_total", "counter",
         "Packets the capture reports as dropped on the monitored interface.");
  for (const InterfaceFigures& entry : snapshot.interfaces)
    Sample(out, "flowtab_interface_dropped_packets_total", Label("interface", entry.name),
           entry.dropped_packets);
  Family(out, "flowtab_interface_monitored", "gauge",
         "1 for each monitored interface, with its capture mode.");
  for (const InterfaceFigures& entry : snapshot.interfaces)
    Sample(
        out, "flowtab_interface_monitored",
        Label("interface", entry.name) + (entry.all_traffic ? ",mode=\"all\"" : ",mode=\"local\""),
        1);

  Family(out, "flowtab_alert_fired_total", "counter", "Times the alert fired since the start.");
  for (const AlertFigures& alert : snapshot.alerts)
    Sample(out, "flowtab_alert_fired_total", Label("alert", alert.name), alert.fired);

  Family(out, "flowtab_build_info", "gauge", "Always 1; the version in a label.");
  Sample(out, "flowtab_build_info", Label("version", snapshot.version), 1);
  Family(out, "flowtab_start_time_seconds", "gauge", "Unix time at which the program started.");
  Sample(out, "flowtab_start_time_seconds", {},
         static_cast<uint64_t>(snapshot.start_time_seconds < 0 ? 0 : snapshot.start_time_seconds));
  return out;
}

}  // namespace metrics
