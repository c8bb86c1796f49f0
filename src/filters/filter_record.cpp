#include "filters/filter_record.h"

#include <vector>

#include "base/byte_codec.h"
#include "base/raw_file.h"
#include "base/record_name.h"
#include "filters/filter_matching.h"

namespace filters {

using base::GetText;
using base::GetU16;
using base::GetU32;
using base::GetU64;
using base::GetU8;
using base::PutText;
using base::PutU16;
using base::PutU32;
using base::PutU64;
using base::PutU8;

namespace {

// Record layout.
constexpr int kEnabledAt = 260;
constexpr int kSelectedFiltersAt = 261;
constexpr int kSelectedStatisticsAt = 262;
constexpr int kSelectedDetailsAt = 263;
constexpr int kSelectedStopwatchAt = 264;
constexpr int kActiveDaysAt = 265;
constexpr int kActiveFromAt = 272;
constexpr int kActiveToAt = 274;
constexpr int kTimeModeAt = 276;
constexpr int kDayStartHourAt = 278;
constexpr int kMonthStartDayAt = 279;
constexpr int kYearStartMonthAt = 280;
constexpr int kWeekStartDayAt = 281;
constexpr int kCountsAt = 282;  // eight counts, in the order of the lists below
constexpr int kRulesAt = 290;
constexpr int kRuleListBytes = kMaxRules * kRuleBytes;
constexpr int kPeriodTotalsAt = 9634;
constexpr int kHourCounterAt = 9698;
constexpr int kStopwatchAt = 9714;
static_assert(kRulesAt + 8 * kRuleListBytes == kPeriodTotalsAt);
static_assert(kStopwatchAt + 16 == kFilterRecordBytes);

void EncodeAddressRule(const AddressRule& rule, uint8_t* p) {
  PutU8(p, rule.kind);
  for (int i = 0; i < 4; ++i) {
    p[1 + i] = rule.first[i];
    p[5 + i] = rule.second[i];
  }
  PutText(p + 9, kAddressTextBytes, rule.text);
}

AddressRule DecodeAddressRule(const uint8_t* p) {
  AddressRule rule;
  rule.kind = GetU8(p);
  for (int i = 0; i < 4; ++i) {
    rule.first[i] = p[1 + i];
    rule.second[i] = p[5 + i];
  }
  rule.text = GetText(p + 9, kAddressTextBytes);
  return rule;
}

void EncodeProtocolRule(const ProtocolRule& rule, uint8_t* p) {
  PutU8(p, rule.kind);
  PutU32(p + 1, rule.first);
  PutU32(p + 5, rule.last);
  PutText(p + 9, kProtocolTextBytes, rule.text);
}

ProtocolRule DecodeProtocolRule(const uint8_t* p) {
  ProtocolRule rule;
  rule.kind = GetU8(p);
  rule.first = GetU32(p + 1);
  rule.last = GetU32(p + 5);
  rule.text = GetText(p + 9, kProtocolTextBytes);
  return rule;
}

void EncodePortRule(const PortRule& rule, uint8_t* p) {
  PutU8(p, rule.flags);
  PutU32(p + 1, rule.first);
  PutU32(p + 5, rule.last);
  PutText(p + 9, kPortTextBytes, rule.source_text);
  PutText(p + 41, kPortTextBytes, rule.destination_text);
}

PortRule DecodePortRule(const uint8_t* p) {
  PortRule rule;
  rule.flags = GetU8(p);
  rule.first = GetU32(p + 1);
  rule.last = GetU32(p + 5);
  rule.source_text = GetText(p + 9, kPortTextBytes);
  rule.destination_text = GetText(p + 41, kPortTextBytes);
  return rule;
}

template <typename Rule, typename Encode>
void EncodeList(const RuleList<Rule>& list, uint8_t* image, int index, Encode encode) {
  PutU8(image + kCountsAt + index, list.count);
  uint8_t* p = image + kRulesAt + index * kRuleListBytes;
  // The room beyond the count is written as it was read, so a file round-trips.
  for (int i = 0; i < kMaxRules; ++i) encode(list.rules[i], p + i * kRuleBytes);
}

template <typename Rule, typename Decode>
void DecodeList(RuleList<Rule>& list, const uint8_t* image, int index, Decode decode) {
  uint8_t count = GetU8(image + kCountsAt + index);
  // A count above the room cannot come from the program; the first 16 rules are
  // what the record holds.
  list.count = count > kMaxRules ? kMaxRules : count;
  const uint8_t* p = image + kRulesAt + index * kRuleListBytes;
  for (int i = 0; i < kMaxRules; ++i) list.rules[i] = decode(p + i * kRuleBytes);
}

void PutCounter(uint8_t* p, const base::TrafficCounter& counter) {
  PutU64(p, counter.upload);
  PutU64(p + 8, counter.download);
}

base::TrafficCounter GetCounter(const uint8_t* p) {
  return {GetU64(p), GetU64(p + 8)};
}

// "dir\name.flt" -> "name"; both separators, since the posix side accepts either.
std::string FileStem(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

Filter CloneFilter(const Filter& filter) {
  Filter copy;
  copy.config = filter.config;
  copy.period_totals = filter.period_totals;
  copy.year_total = filter.year_total;
  copy.stopwatch_snapshot = filter.stopwatch_snapshot;
  copy.shared->hour_counter.Store(filter.HourCounter());
  copy.SetSelectedDetails(filter.SelectedDetails());
  return copy;
}

AddressRule MakeAddressRule(uint8_t kind) {
  AddressRule rule;
  rule.kind = kind;
  if (kind == kAddressAll || kind == kAddressThisComputer || kind == kAddressLocalNetwork)
    rule.second = {0xFF, 0xFF, 0xFF, 0xFF};
  return rule;
}

AddressRule MakeRangeRule(const std::array<uint8_t, 4>& first, const std::array<uint8_t, 4>& last) {
  AddressRule rule;
  rule.kind = kAddressRange;
  rule.first = first;
  rule.second = last;
  return rule;
}

AddressRule MakeHostOrMaskRule(const std::string& text) {
  AddressRule rule;
  rule.kind = kAddressHostOrMask;
  rule.text = text.substr(0, kAddressTextBytes - 1);
  return rule;
}

AddressRule MakeMacRule(const std::array<uint8_t, 6>& mac) {
  AddressRule rule;
  rule.kind = kAddressMac;
  rule.first = {mac[0], mac[1], mac[2], mac[3]};
  rule.second = {mac[4], mac[5], 0, 0};
  return rule;
}

ProtocolRule MakeProtocolRule(uint8_t kind, uint32_t first, uint32_t last,
                              const std::string& text) {
  ProtocolRule rule;
  rule.kind = kind;
  rule.first = first;
  rule.last = last;
  rule.text = text;
  return rule;
}

PortRule MakeSimplePortRule(uint8_t kind, uint32_t first, uint32_t last, const std::string& text) {
  PortRule rule;
  rule.flags = kind & 0x03;
  rule.first = first;
  rule.last = last;
  rule.source_text = text;
  return rule;
}

PortRule MakeAdvancedPortRule(uint8_t source_kind, uint16_t source_first, uint16_t source_last,
                              uint8_t destination_kind, uint16_t destination_first,
                              uint16_t destination_last) {
  PortRule rule;
  rule.flags =
      static_cast<uint8_t>(kPortAdvanced | (source_kind & 0x03) | ((destination_kind & 0x03) << 2));
  rule.first = source_first | (static_cast<uint32_t>(destination_first) << 16);
  rule.last = source_last | (static_cast<uint32_t>(destination_last) << 16);
  return rule;
}

Filter NewFilterTemplate(const std::string& name) {
  Filter filter;
  FilterConfig& c = filter.config;
  c.name = name;
  c.enabled = 1;
  c.selected_filters = 1;
  c.source_include.Add(MakeAddressRule(kAddressAll));
  c.destination_include.Add(MakeAddressRule(kAddressAll));
  c.protocol_include.Add(MakeProtocolRule(kProtocolAll));
  c.port_include.Add(MakeSimplePortRule(kPortAny));
  return filter;
}

Filter DefaultLanFilter() {
  Filter filter = NewFilterTemplate("LAN");
  FilterConfig& c = filter.config;
  c.selected_filters = 0;
  c.selected_statistics = 1;
  c.selected_stopwatch = 1;
  filter.SetSelectedDetails(true);
  c.destination_include.rules[0] = MakeAddressRule(kAddressLocalNetwork);
  return filter;
}

Filter DefaultInternetFilter() {
  Filter filter = NewFilterTemplate("Internet");
  FilterConfig& c = filter.config;
  c.selected_filters = 1;
  c.selected_statistics = 1;
  c.selected_stopwatch = 1;
  filter.SetSelectedDetails(true);
  c.destination_exclude.Add(MakeAddressRule(kAddressLocalNetwork));
  return filter;
}

void EncodeFilter(const Filter& filter, uint8_t* image) {
  const FilterConfig& c = filter.config;
  PutText(image, kFilterNameBytes, c.name);
  PutU8(image + kEnabledAt, c.enabled);
  PutU8(image + kSelectedFiltersAt, c.selected_filters);
  PutU8(image + kSelectedStatisticsAt, c.selected_statistics);
  PutU8(image + kSelectedDetailsAt,
        filter.shared->selected_details.load(std::memory_order_relaxed));
  PutU8(image + kSelectedStopwatchAt, c.selected_stopwatch);
  for (int i = 0; i < 7; ++i) PutU8(image + kActiveDaysAt + i, c.active_days[i]);
  PutU16(image + kActiveFromAt, c.active_from);
  PutU16(image + kActiveToAt, c.active_to);
  PutU16(image + kTimeModeAt, c.time_mode);
  PutU8(image + kDayStartHourAt, c.day_start_hour);
  PutU8(image + kMonthStartDayAt, c.month_start_day);
  PutU8(image + kYearStartMonthAt, c.year_start_month);
  PutU8(image + kWeekStartDayAt, c.week_start_day);
  EncodeList(c.source_include, image, 0, EncodeAddressRule);
  EncodeList(c.source_exclude, image, 1, EncodeAddressRule);
  EncodeList(c.destination_include, image, 2, EncodeAddressRule);
  EncodeList(c.destination_exclude, image, 3, EncodeAddressRule);
  EncodeList(c.protocol_include, image, 4, EncodeProtocolRule);
  EncodeList(c.protocol_exclude, image, 5, EncodeProtocolRule);
  EncodeList(c.port_include, image, 6, EncodePortRule);
  EncodeList(c.port_exclude, image, 7, EncodePortRule);
  for (int i = 0; i < kPeriodCount; ++i)
    PutCounter(image + kPeriodTotalsAt + 16 * i, filter.period_totals[i]);
  PutCounter(image + kHourCounterAt, filter.HourCounter());
  PutCounter(image + kStopwatchAt, filter.stopwatch_snapshot);
}

Filter DecodeFilter(const uint8_t* image) {
  Filter filter;
  FilterConfig& c = filter.config;
  c.name = GetText(image, kFilterNameBytes);
  c.enabled = GetU8(image + kEnabledAt);
  c.selected_filters = GetU8(image + kSelectedFiltersAt);
  c.selected_statistics = GetU8(image + kSelectedStatisticsAt);
  filter.shared->selected_details.store(GetU8(image + kSelectedDetailsAt),
                                        std::memory_order_relaxed);
  c.selected_stopwatch = GetU8(image + kSelectedStopwatchAt);
  for (int i = 0; i < 7; ++i) c.active_days[i] = GetU8(image + kActiveDaysAt + i);
  c.active_from = GetU16(image + kActiveFromAt);
  c.active_to = GetU16(image + kActiveToAt);
  c.time_mode = GetU16(image + kTimeModeAt);
  c.day_start_hour = GetU8(image + kDayStartHourAt);
  c.month_start_day = GetU8(image + kMonthStartDayAt);
  c.year_start_month = GetU8(image + kYearStartMonthAt);
  c.week_start_day = GetU8(image + kWeekStartDayAt);
  DecodeList(c.source_include, image, 0, DecodeAddressRule);
  DecodeList(c.source_exclude, image, 1, DecodeAddressRule);
  DecodeList(c.destination_include, image, 2, DecodeAddressRule);
  DecodeList(c.destination_exclude, image, 3, DecodeAddressRule);
  DecodeList(c.protocol_include, image, 4, DecodeProtocolRule);
  DecodeList(c.protocol_exclude, image, 5, DecodeProtocolRule);
  DecodeList(c.port_include, image, 6, DecodePortRule);
  DecodeList(c.port_exclude, image, 7, DecodePortRule);
  for (int i = 0; i < kPeriodCount; ++i)
    filter.period_totals[i] = GetCounter(image + kPeriodTotalsAt + 16 * i);
  filter.shared->hour_counter.Store(GetCounter(image + kHourCounterAt));
  filter.stopwatch_snapshot = GetCounter(image + kStopwatchAt);
  return filter;
}

bool LoadFilter(const std::string& path, Filter& filter) {
  std::vector<uint8_t> image(kFilterRecordBytes);
  const int64_t got = base::ReadRawFile(path, image.data(), kFilterRecordBytes);
  return LoadFilterImage(image.data(), static_cast<size_t>(got), path, filter);
}

bool LoadFilterImage(const uint8_t* image, size_t bytes, const std::string& path, Filter& filter) {
  if (bytes < static_cast<size_t>(kFilterRecordBytes)) return false;
  Filter loaded = DecodeFilter(image);
  if (!base::IsSafeRecordName(loaded.config.name)) {
    std::string stem = FileStem(path);
    if (!base::IsSafeRecordName(stem)) return false;
    loaded.config.name = stem;
  }
  for (auto* list : {&loaded.config.source_include, &loaded.config.source_exclude,
                     &loaded.config.destination_include, &loaded.config.destination_exclude}) {
    for (AddressRule& rule : *list) PrepareAddressRule(rule);
  }
  // Totals and the running hour come from the statistics file, not the record;
  // whoever loads the Filter refills them from there.
  loaded.period_totals = {};
  loaded.year_total = {};
  loaded.shared->hour_counter.Store({});
  filter = std::move(loaded);
  return true;
}

bool SaveFilter(const std::string& path, const Filter& filter) {
  if (!base::IsSafeRecordName(filter.config.name)) return false;
  std::vector<uint8_t> image(kFilterRecordBytes);
  EncodeFilter(filter, image.data());
  return base::WriteRawFile(path, image.data(), kFilterRecordBytes) == kFilterRecordBytes;
}

std::string FilterFilePath(const std::string& directory, const std::string& name) {
  return base::RecordFilePath(directory, name, kFilterExtension);
}

}  // namespace filters
