// The Filter record: which packets form one traffic class, and that class's
// counters. One record per file, the file being the record's exact byte image.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/record_identity.h"
#include "base/traffic_counter.h"

namespace filters {

inline constexpr int kFilterRecordBytes = 9730;
inline constexpr int kRuleBytes = 73;
inline constexpr int kMaxRules = 16;  // room in each of the eight lists
inline constexpr int kFilterNameBytes = 260;
inline constexpr int kAddressTextBytes = 64;
inline constexpr int kProtocolTextBytes = 64;
inline constexpr int kPortTextBytes = 32;
inline constexpr int kPeriodCount = 4;
inline constexpr int kMinutesPerDay = 1440;
inline constexpr const char* kFilterExtension = "flt";

enum AddressKind : uint8_t {
  kAddressAll = 0,
  kAddressThisComputer = 1,
  kAddressRange = 2,
  kAddressHostOrMask = 3,
  kAddressLocalNetwork = 4,
  kAddressMac = 5,
};

enum ProtocolKind : uint8_t { kProtocolAll = 0, kProtocolThis = 1, kProtocolRange = 2 };

// Port kinds: in a Simple rule for either port, in an Advanced rule for each side.
enum PortKind : uint8_t { kPortAny = 0, kPortThis = 1, kPortRange = 2, kPortNever = 3 };
inline constexpr uint8_t kPortAdvanced = 0x80;

enum TimeMode : uint16_t { kTimeInclude = 0, kTimeExclude = 1 };

struct AddressRule {
  uint8_t kind = kAddressAll;
  // Kind 2: first address; kind 3: the address; kind 5: MAC bytes 1-4.
  std::array<uint8_t, 4> first{};
  // Kind 2: last address; kind 3: the mask; kind 5: MAC bytes 5-6 in [0] and [1].
  std::array<uint8_t, 4> second{};
  std::string text;  // kind 3: host name or IP mask as typed, at most 63 characters
  bool operator==(const AddressRule&) const = default;
};

struct ProtocolRule {
  uint8_t kind = kProtocolAll;
  uint32_t first = 0;  // kind 1: the protocol; kind 2: the first one
  uint32_t last = 0;   // kind 2
  std::string text;    // kind 1: as chosen or typed, e.g. "TCP (6)"
  bool operator==(const ProtocolRule&) const = default;
};

// The eight bytes at offset 1 are two 32-bit numbers in a Simple rule and four
// 16-bit ones in an Advanced rule; first and last hold them either way (see the
// Advanced accessors below).
struct PortRule {
  uint8_t flags = kPortAny;
  uint32_t first = 0;
  uint32_t last = 0;
  std::string source_text;       // Simple: the port's text; Advanced: the source port's
  std::string destination_text;  // Advanced: the destination port's text
  bool operator==(const PortRule&) const = default;
};

inline bool IsAdvanced(const PortRule& rule) {
  return (rule.flags & kPortAdvanced) != 0;
}
inline uint8_t SimpleKind(const PortRule& rule) {
  return rule.flags & 0x03;
}
inline uint8_t SourceKind(const PortRule& rule) {
  return rule.flags & 0x03;
}
inline uint8_t DestinationKind(const PortRule& rule) {
  return (rule.flags >> 2) & 0x03;
}
inline uint16_t SourceFirst(const PortRule& rule) {
  return static_cast<uint16_t>(rule.first);
}
inline uint16_t DestinationFirst(const PortRule& rule) {
  return static_cast<uint16_t>(rule.first >> 16);
}
inline uint16_t SourceLast(const PortRule& rule) {
  return static_cast<uint16_t>(rule.last);
}
inline uint16_t DestinationLast(const PortRule& rule) {
  return static_cast<uint16_t>(rule.last >> 16);
}

// A list of at most kMaxRules rules, as the record keeps it: a count and room.
template <typename Rule>
struct RuleList {
  uint8_t count = 0;
  std::array<Rule, kMaxRules> rules{};

  bool Add(const Rule& rule) {
    if (count >= kMaxRules) return false;
    rules[count++] = rule;
    return true;
  }
  const Rule* begin() const { return rules.data(); }
  const Rule* end() const { return rules.data() + count; }
  Rule* begin() { return rules.data(); }
  Rule* end() { return rules.data() + count; }
  bool operator==(const RuleList& other) const {
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i)
      if (!(rules[i] == other.rules[i])) return false;
    return true;
  }
};

// What the user edits; the options dialog copies only this part over a live Filter.
struct FilterConfig {
  std::string name;  // also the file's base name
  uint8_t enabled = 1;
  uint8_t selected_filters = 0;
  uint8_t selected_statistics = 0;
  uint8_t selected_stopwatch = 0;
  std::array<uint8_t, 7> active_days{1, 1, 1, 1, 1, 1, 1};  // Sunday first
  uint16_t active_from = 0;                                 // minutes after midnight
  uint16_t active_to = kMinutesPerDay - 1;                  // inclusive
  uint16_t time_mode = kTimeInclude;
  uint8_t day_start_hour = 0;
  uint8_t month_start_day = 1;
  uint8_t year_start_month = 1;
  uint8_t week_start_day = 0;  // 0 = Monday
  RuleList<AddressRule> source_include;
  RuleList<AddressRule> source_exclude;
  RuleList<AddressRule> destination_include;
  RuleList<AddressRule> destination_exclude;
  RuleList<ProtocolRule> protocol_include;
  RuleList<ProtocolRule> protocol_exclude;
  RuleList<PortRule> port_include;
  RuleList<PortRule> port_exclude;
  bool operator==(const FilterConfig&) const = default;
};

// What the statistics save keeps for one counter from one save to the next, on
// the user-interface thread alone; it goes with the counter.
struct CounterSaveState {
  // An hour whose close could not be written: its statistics hour key and the
  // counts that left the counter when it closed.
  struct ClosedHour {
    uint32_t hour_key = 0;
    base::TrafficCounter counts;
  };
  // The stored counts the running hour resumed from: the record of the new hour
  // that a closing found (the clock was set back into it); zero for none.
  base::TrafficCounter resumed_from;
  // The closed hours waiting to be stored, in the order they closed.
  std::vector<ClosedHour> unsaved_hours;
};

// The part of a Filter that capture threads reach while the user-interface thread
// works: the running hour's counter and the Details-page selection, which the
// Details page changes without a rebuild. It lives on the heap, shared by the live
// Filter and every active snapshot that refers to it, so it outlives both. The
// statistics save's state of the counter is here too, so that it goes with it.
struct FilterShared {
  base::AtomicTrafficCounter hour_counter;
  std::atomic<uint8_t> selected_details{0};
  CounterSaveState save;  // the user-interface thread's alone
  // Which traffic class this is, never that of one counted before (an address
  // may be used again once a Filter is freed): the saves know a rename by it.
  const uint64_t identity = base::NewRecordIdentity();
};

struct Filter {
  FilterConfig config;
  std::array<base::TrafficCounter, kPeriodCount> period_totals{};
  // The current statistics year through the previous hour, recomputed together
  // with period_totals. In memory only: the record's image has no room for it.
  base::TrafficCounter year_total{};
  base::TrafficCounter stopwatch_snapshot{};
  // Never null. Copies of a Filter share it: a copy is the same traffic class (the
  // options dialog's edited copies count with the live ones). NewFilterTemplate,
  // DecodeFilter and CloneFilter make Filters with counters of their own.
  std::shared_ptr<FilterShared> shared = std::make_shared<FilterShared>();

  base::TrafficCounter HourCounter() const { return shared->hour_counter.Load(); }
  bool SelectedDetails() const {
    return shared->selected_details.load(std::memory_order_relaxed) != 0;
  }
  void SetSelectedDetails(bool selected) {
    shared->selected_details.store(selected ? 1 : 0, std::memory_order_relaxed);
  }
};

// A Filter equal to filter but with counters of its own (starting at its values).
Filter CloneFilter(const Filter& filter);

// Rule makers as the editors make them: unused bytes zero, except that the second
// address field of kinds without one holds 0xFF bytes.
AddressRule MakeAddressRule(uint8_t kind);
AddressRule MakeRangeRule(const std::array<uint8_t, 4>& first, const std::array<uint8_t, 4>& last);
AddressRule MakeHostOrMaskRule(const std::string& text);  // not yet prepared
AddressRule MakeMacRule(const std::array<uint8_t, 6>& mac);
ProtocolRule MakeProtocolRule(uint8_t kind, uint32_t first = 0, uint32_t last = 0,
                              const std::string& text = {});
PortRule MakeSimplePortRule(uint8_t kind, uint32_t first = 0, uint32_t last = 0,
                            const std::string& text = {});
PortRule MakeAdvancedPortRule(uint8_t source_kind, uint16_t source_first, uint16_t source_last,
                              uint8_t destination_kind, uint16_t destination_first,
                              uint16_t destination_last);

// The "Add..." template: enabled, selected on the Filters page only, always active,
// one include rule of kind 0 in each of the four include lists.
Filter NewFilterTemplate(const std::string& name);
// The Filters written on a first start.
Filter DefaultLanFilter();
Filter DefaultInternetFilter();

// The exact 9730-byte image. Decoding takes at most kMaxRules rules of a list whose
// stored count is larger; the result has counters of its own.
void EncodeFilter(const Filter& filter, uint8_t* image);
Filter DecodeFilter(const uint8_t* image);

// Reads a Filter file; false when fewer than 9730 bytes can be read (a longer file
// gives its first 9730). Prepares every address rule. A record whose name could not
// be a file name takes its file's base name instead, so that saving it writes the
// same file again. false when neither name is safe. The period totals and the hour
// counter start at zero: the caller refills them from the statistics file
// (statistics::RecomputePeriodTotals).
bool LoadFilter(const std::string& path, Filter& filter);
// The same for an image already read from path (bytes of it).
bool LoadFilterImage(const uint8_t* image, size_t bytes, const std::string& path, Filter& filter);
// Writes the 9730 bytes; false unless all were written. A Filter whose name could
// not be a file name in the base directory is never written.
bool SaveFilter(const std::string& path, const Filter& filter);
// The Filter's file in directory, or an empty string when its name is unsafe.
std::string FilterFilePath(const std::string& directory, const std::string& name);

}  // namespace filters
