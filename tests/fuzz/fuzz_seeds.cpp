// Writes the binary seeds of one fuzz target into a directory: valid images of
// its records made by the codecs, the same cut short, and the special cases its
// loader treats apart. Usage: fuzz_seeds <target> <directory>.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "alerts/alert_record.h"
#include "alerts/notification_record.h"
#include "alerts/smtp_password.h"
#include "app/options_record.h"
#include "base/byte_codec.h"
#include "filters/filter_record.h"
#include "framework/framework_records.h"
#include "graphs/graph_record.h"
#include "statistics/statistics_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_directory;
bool g_failed = false;

void Seed(const std::string& name, const Bytes& bytes) {
  const std::string path = g_directory + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()))
    g_failed = true;
  if (file && std::fclose(file) != 0) g_failed = true;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// ---- Configuration records: kind, mode, base name, line feed, file ----------

void ConfigRecordSeeds() {
  Bytes images[4];
  images[0].resize(filters::kFilterRecordBytes);
  filters::Filter filter = filters::DefaultInternetFilter();
  filter.config.source_include.Add(filters::MakeHostOrMaskRule("192.168.*.*"));
  filter.config.port_include.Add(filters::MakeAdvancedPortRule(1, 80, 80, 2, 1024, 65535));
  filters::EncodeFilter(filter, images[0].data());
  images[1].resize(graphs::kGraphRecordBytes);
  graphs::EncodeGraph(graphs::DefaultGraphs()[1], images[1].data());
  images[2].resize(alerts::kAlertRecordBytes);
  alerts::Alert alert;
  alert.config.name = "Quota";
  alert.config.watched_count = 1;
  alert.config.watched[0].filter_name = "Internet";
  alert.config.notification_name = "Alert Sound";
  alerts::EncodeAlert(alert, images[2].data());
  images[3].resize(alerts::kNotificationRecordBytes);
  alerts::EncodeNotification(alerts::DefaultNotification(), images[3].data());

  const char* const kinds[] = {"filter", "graph", "alert", "notification"};
  for (uint8_t kind = 0; kind < 4; ++kind) {
    const std::string prefix = std::string("config_") + kinds[kind];
    const Bytes whole = Join({kind, 0}, Join(Text("Record\n"), images[kind]));
    Seed(prefix + "_whole", whole);
    Seed(prefix + "_short", Cut(whole, whole.size() - 1));
    // Names a save must not follow out of the base directory, over a default image.
    Seed(prefix + "_parent_name", Join({kind, 1}, Text("Saved\n..\\..\\outside")));
    Seed(prefix + "_device_name", Join({kind, 1}, Text("CON\nNUL.txt")));
    Seed(prefix + "_unsafe_file", Join({kind, 1}, Text("AUX\n")));
    Seed(prefix + "_empty_name", Join({kind, 1}, Join(Text("Stem\n"), {0})));
    // A count field beyond its room, laid at its offset.
    Bytes counts = {kind, 3, 0x1A, 0x01, 0, 0};
    counts.push_back('\n');
    counts.insert(counts.end(), 8, 0xFF);
    Seed(prefix + "_counts", counts);
  }
}

// ---- Settings files: kind, flags, file ----------------------------------------

void SettingsSeeds() {
  Bytes options(app::kOptionsRecordBytes);
  app::Options o;
  o.monitored_count = 200;
  o.graph_tray_icon_count = 40;
  o.details_log_file = "C:\\logs\\details.txt";
  app::EncodeOptions(o, options.data());
  Seed("settings_options", Join({0, 0}, options));
  Seed("settings_options_short", Join({0, 0}, Cut(options, 100)));
  Bytes app_image(framework::kAppRecordBytes);
  framework::AppRecord app;
  app.language = 7;
  app.colour_scheme = framework::kSchemeCustom;
  app.colours = {0xFF123456, 0x808080, 0x01020304, 0xFFFFFFFF};
  framework::EncodeAppRecord(app, app_image.data());
  Seed("settings_app", Join({1, 7}, app_image));
  Seed("settings_app_short", Join({1, 0}, Cut(app_image, 9)));
  Bytes window(framework::kWindowRecordBytes);
  framework::WindowRecord w;
  w.left = -32000;
  w.width = 65535;
  w.flags = 0xFFFFFFFF;
  framework::EncodeWindowRecord(w, window.data());
  Seed("settings_window", Join({2, 0x30}, window));
  Seed("settings_service", {3, 0, 1});
  Seed("settings_running", {4, 0, 0x44, 0x33, 0x22, 0x11, 0x99});
  Seed("settings_empty", {0, 0});
}

// ---- Statistics files: flags, settings, now, range, counter, records ---------

void PutU32(Bytes& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes HourRecords(std::initializer_list<statistics::HourRecord> records) {
  Bytes bytes(records.size() * statistics::kHourRecordBytes);
  size_t at = 0;
  for (const statistics::HourRecord& r : records) {
    statistics::EncodeHourRecord(r, bytes.data() + at);
    at += statistics::kHourRecordBytes;
  }
  return bytes;
}

void StatisticsFileSeeds() {
  using statistics::MakeHourKey;
  // The "now" field is made into a date by the target: year, month, day, hour
  // bytes from the top, each taken modulo its range.
  auto head = [](uint8_t flags, uint32_t now, uint32_t from, uint32_t to) {
    Bytes bytes = {flags, 6, 15, 4, 2};
    PutU32(bytes, now);
    PutU32(bytes, from);
    PutU32(bytes, to);
    PutU32(bytes, 1000);
    PutU32(bytes, 2000);
    return bytes;
  };
  const uint32_t now = (26u << 24) | (2u << 16) | (9u << 8) | 13u;  // 2026-03-10 13:00
  const Bytes sorted = HourRecords({{MakeHourKey(26, 3, 9, 23), {1, 2}},
                                    {MakeHourKey(26, 3, 10, 0), {3, 4}},
                                    {MakeHourKey(26, 3, 10, 13), {5, 6}},
                                    {MakeHourKey(26, 3, 11, 1), {7, 8}}});
  Seed("statistics_sorted_hourly", Join(head(0, now, 0, 0), sorted));
  Seed("statistics_sorted_monthly",
       Join(head(3 << 3 | 4, now, MakeHourKey(26, 3, 1, 0), MakeHourKey(26, 3, 31, 23)), sorted));
  Seed("statistics_torn_tail", Join(head(1 << 3, now, 0, 0), Cut(sorted, sorted.size() - 7)));
  const Bytes unsorted = HourRecords({{MakeHourKey(26, 3, 10, 13), {5, 6}},
                                      {MakeHourKey(25, 12, 31, 23), {1, 1}},
                                      {MakeHourKey(26, 3, 10, 13), {9, 9}}});
  Seed("statistics_unsorted", Join(head(2 << 3, now, 0, 0), unsorted));
  // Keys no date could have, one of them the end marker's value.
  const Bytes damaged = HourRecords({{1, {1, 1}}, {0x00FF0000, {2, 2}}, {0xFFFFFFFF, {3, 3}}});
  Seed("statistics_damaged_keys", Join(head(4 << 3, now, 1, 0xFFFFFFFF), damaged));
  Seed("statistics_empty", head(0, now, 0, 0));
}

// ---- Frames and pcap files ----------------------------------------------------

// An Ethernet II frame with an IPv4 header of header_words words and protocol,
// ports 1234 and 80 behind the header, payload bytes after them.
Bytes EthernetFrame(uint16_t ether_type, uint8_t version_and_words, uint8_t protocol,
                    size_t payload) {
  Bytes frame = {0,
                 1,
                 2,
                 3,
                 4,
                 5,
                 6,
                 7,
                 8,
                 9,
                 10,
                 11,
                 static_cast<uint8_t>(ether_type >> 8),
                 static_cast<uint8_t>(ether_type)};
  const size_t header = 4u * (version_and_words & 0x0F);
  Bytes ip(std::max<size_t>(header, 20), 0);
  ip[0] = version_and_words;
  const size_t total = ip.size() + 4 + payload;
  ip[2] = static_cast<uint8_t>(total >> 8);
  ip[3] = static_cast<uint8_t>(total);
  ip[8] = 64;
  ip[9] = protocol;
  const uint8_t addresses[8] = {192, 168, 1, 2, 10, 0, 0, 1};
  std::memcpy(ip.data() + 12, addresses, 8);
  frame = Join(frame, ip);
  frame = Join(frame, {0x04, 0xD2, 0x00, 0x50});
  frame.insert(frame.end(), payload, 0xAB);
  return frame;
}

Bytes LinkFrame(int link_type, const Bytes& ethernet) {
  const Bytes ip(ethernet.begin() + 14, ethernet.end());
  switch (link_type) {
    case 113: {  // cooked: packet type, address type, address length, address, protocol
      Bytes cooked = {0, 0, 0, 1, 0, 6, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0, 0, 0x08, 0x00};
      return Join(cooked, ip);
    }
    case 12:
    case 14:
    case 101:
      return ip;
    default:
      return ethernet;
  }
}

// An Ethernet II frame with an IPv6 header, the extension headers (each given
// whole) and TCP ports 1234 and 80 after them.
Bytes Ipv6Frame(const Bytes& link, uint8_t first_next, const std::vector<Bytes>& extensions) {
  Bytes ip(40, 0);
  ip[0] = 0x60;
  ip[6] = first_next;
  ip[7] = 64;
  ip[8] = 0x20, ip[9] = 0x01, ip[10] = 0x0D, ip[11] = 0xB8, ip[23] = 1;
  ip[24] = 0xFE, ip[25] = 0x80, ip[39] = 2;
  for (const Bytes& e : extensions) ip = Join(ip, e);
  ip = Join(ip, {0x04, 0xD2, 0x00, 0x50, 0, 0, 0, 0});
  const size_t payload = ip.size() - 40;
  ip[4] = static_cast<uint8_t>(payload >> 8);
  ip[5] = static_cast<uint8_t>(payload);
  return Join(link, ip);
}

Bytes MacsAnd(const Bytes& ether_types) {
  Bytes frame = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  return Join(frame, ether_types);
}

void PacketSeeds() {
  auto seed = [](const std::string& name, uint8_t link, uint32_t original, const Bytes& frame) {
    Bytes bytes = {link};
    PutU32(bytes, original);
    Seed(name, Join(bytes, frame));
  };
  const Bytes tcp = EthernetFrame(0x0800, 0x45, 6, 40);
  seed("packet_tcp", 0, static_cast<uint32_t>(tcp.size()), tcp);
  seed("packet_udp_options", 0, 60, EthernetFrame(0x0800, 0x46, 17, 0));
  seed("packet_icmp", 0, 60, EthernetFrame(0x0800, 0x45, 1, 8));
  seed("packet_header_below_five", 0, 60, EthernetFrame(0x0800, 0x41, 6, 0));
  seed("packet_ports_cut", 0, 60, Cut(EthernetFrame(0x0800, 0x4F, 17, 0), 70));
  seed("packet_vlan", 0, 60, EthernetFrame(0x8100, 0x45, 6, 0));
  seed("packet_ipv6", 0, 60, EthernetFrame(0x86DD, 0x60, 6, 0));
  seed("packet_short", 0, 60, Cut(tcp, 33));
  seed("packet_long", 0, 9000, EthernetFrame(0x0800, 0x45, 6, 1600));
  seed("packet_raw", 3, 0xFFFFFFF8, LinkFrame(101, tcp));
  seed("packet_cooked", 4, 80, LinkFrame(113, tcp));
  seed("packet_cooked_short", 4, 10, Cut(LinkFrame(113, tcp), 15));
  const Bytes ipv4(tcp.begin() + 14, tcp.end());
  seed("packet_vlan_ipv4", 0, 60, Join(MacsAnd({0x81, 0x00, 0x00, 0x64, 0x08, 0x00}), ipv4));
  seed("packet_qinq_ipv4", 0, 60,
       Join(MacsAnd({0x88, 0xA8, 0x00, 0x0A, 0x81, 0x00, 0x00, 0x64, 0x08, 0x00}), ipv4));
  seed("packet_pppoe_ipv4", 0, 60,
       Join(MacsAnd({0x88, 0x64, 0x11, 0x00, 0x12, 0x34, 0x00, 0x30, 0x00, 0x21}), ipv4));
  seed("packet_ipv6_tcp", 0, 80, Ipv6Frame(MacsAnd({0x86, 0xDD}), 6, {}));
  const Bytes hop = {60, 0, 1, 4, 0, 0, 0, 0};
  const Bytes options = {44, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes first_fragment = {6, 0, 0x00, 0x01, 0, 0, 0, 7};
  const Bytes later_fragment = {6, 0, 0x05, 0xC8, 0, 0, 0, 7};
  seed("packet_ipv6_extensions", 0, 120,
       Ipv6Frame(MacsAnd({0x86, 0xDD}), 0, {hop, options, first_fragment}));
  seed("packet_ipv6_later_fragment", 0, 90, Ipv6Frame(MacsAnd({0x86, 0xDD}), 44, {later_fragment}));
  seed("packet_ipv6_extension_cut", 0, 90,
       Cut(Ipv6Frame(MacsAnd({0x86, 0xDD}), 0, {hop, options}), 14 + 40 + 12));
  seed("packet_ipv6_authentication", 0, 90,
       Ipv6Frame(MacsAnd({0x86, 0xDD}), 51, {{6, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}));
  seed("packet_pppoe_ipv6_tagged", 0, 90,
       Ipv6Frame(MacsAnd({0x81, 0x00, 0, 5, 0x88, 0x64, 0x11, 0, 0, 1, 0, 0x40, 0x00, 0x57}), 17,
                 {}));
  seed("packet_cooked2_ipv6", 5, 90, [] {
    Bytes frame = Ipv6Frame({}, 17, {});
    Bytes header = {0x86, 0xDD, 0, 0, 0, 0, 0, 2, 0, 1, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0};
    return Join(header, frame);
  }());
  seed("packet_raw_ipv6", 7, 90, Ipv6Frame({}, 58, {}));
}

Bytes PcapFile(uint32_t magic, bool swapped, uint32_t link_type,
               const std::vector<std::pair<Bytes, uint32_t>>& records) {
  auto put = [swapped](Bytes& bytes, uint32_t v) {
    PutU32(bytes, swapped ? __builtin_bswap32(v) : v);
  };
  Bytes file;
  put(file, magic);
  put(file, swapped ? 0x00020004u : 0x00040002u);  // major 2 first, as the file holds it
  put(file, 0);
  put(file, 0);
  put(file, 65535);
  put(file, link_type);
  uint32_t second = 1700000000;
  for (const auto& [frame, original] : records) {
    put(file, second++);
    put(file, 250000);
    put(file, static_cast<uint32_t>(frame.size()));
    put(file, original);
    file = Join(file, frame);
  }
  return file;
}

void PcapSeeds() {
  const Bytes tcp = EthernetFrame(0x0800, 0x45, 6, 40);
  const Bytes udp = EthernetFrame(0x0800, 0x45, 17, 100);
  const Bytes big = EthernetFrame(0x0800, 0x45, 6, 1600);
  Seed("pcap_ethernet",
       PcapFile(0xA1B2C3D4, false, 1, {{tcp, 94}, {udp, 150}, {big, 1660}, {Bytes(), 60}}));
  Seed("pcap_swapped_nanoseconds", PcapFile(0xA1B23C4D, true, 1, {{tcp, 94}, {udp, 150}}));
  for (uint32_t link : {12u, 14u, 101u, 113u})
    Seed("pcap_link_" + std::to_string(link),
         PcapFile(0xA1B2C3D4, false, link,
                  {{LinkFrame(static_cast<int>(link), tcp), 80},
                   {Cut(LinkFrame(static_cast<int>(link), udp), 10), 200}}));
  Seed("pcap_flags_in_link_type", PcapFile(0xA1B2C3D4, false, 0x10000001, {{tcp, 94}}));
  Seed("pcap_unsupported_link", PcapFile(0xA1B2C3D4, false, 105, {{tcp, 94}}));
  Seed("pcap_cut_record", Cut(PcapFile(0xA1B2C3D4, false, 1, {{tcp, 94}, {udp, 150}}), 120));
  Bytes huge = PcapFile(0xA1B2C3D4, false, 1, {{tcp, 94}});
  huge[24 + 8 + 3] = 0x02;  // the record claims 32 MiB
  Seed("pcap_huge_record", huge);
  Seed("pcap_header_only", Cut(PcapFile(0xA1B2C3D4, false, 1, {}), 24));
  // pcapng: a section header, an interface with nanosecond stamps, a packet.
  Seed("pcapng_one_packet", [&] {
    Bytes file;
    auto block = [&](uint32_t type, Bytes body) {
      while (body.size() % 4) body.push_back(0);
      PutU32(file, type);
      PutU32(file, static_cast<uint32_t>(body.size() + 12));
      file = Join(file, body);
      PutU32(file, static_cast<uint32_t>(body.size() + 12));
    };
    block(0x0A0D0D0A,
          {0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    block(1, {1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 9, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0});
    Bytes packet;
    PutU32(packet, 0);
    PutU32(packet, 0x17);
    PutU32(packet, 0x9A5B3C00);
    PutU32(packet, static_cast<uint32_t>(tcp.size()));
    PutU32(packet, 94);
    block(6, Join(packet, tcp));
    block(3, Join({60, 0, 0, 0}, tcp));
    return file;
  }());
  Seed("pcap_version_1", [] {
    Bytes file = PcapFile(0xA1B2C3D4, false, 1, {});
    file[4] = 1;
    return file;
  }());
}

// ---- The installation record: user name, line feed, registry value -----------

void InstallationSeeds() {
  Bytes value(framework::kInstallationRecordBytes);
  framework::InstallationRecord record;
  record.per_user = 1;
  record.installation_directory = "C:\\Program Files\\Flowtab";
  record.data_directory = "C:\\ProgramData\\Flowtab";
  framework::EncodeInstallationRecord(record, value.data());
  Seed("installation_per_user", Join(Text("ann\n"), value));
  Seed("installation_longer_value", Join(Text("ann\n"), Join(value, Text("more"))));
  Seed("installation_short_value", Join(Text("ann\n"), Cut(value, value.size() - 1)));
  record.per_user = 0;
  framework::EncodeInstallationRecord(record, value.data());
  Seed("installation_shared", Join(Text("\n"), value));
  // Fields without their zero, and a user name that no longer fits.
  Bytes full(framework::kInstallationRecordBytes, 'x');
  full[14] = 1;
  full[15] = 0;
  Seed("installation_unterminated", Join(Text(std::string(200, 'u') + "\n"), full));
}

// Password fields: protected, clear, empty, and protected forms damaged.
void SmtpPasswordSeeds() {
  alerts::Notification n;
  const auto field = [&n] {
    return Bytes(n.smtp_password_field.begin(), n.smtp_password_field.end());
  };
  if (!alerts::SetSmtpPassword(n, "s3cret pass")) g_failed = true;
  const Bytes protected_field = field();
  Seed("password_protected", protected_field);
  const size_t text_end = static_cast<size_t>(
      std::find(protected_field.begin() + 4, protected_field.end(), uint8_t{0}) -
      protected_field.begin());
  Seed("password_protected_cut", Cut(protected_field, text_end - 3));
  Bytes unterminated = protected_field;
  std::fill(unterminated.begin() + static_cast<std::ptrdiff_t>(text_end), unterminated.end(), 'A');
  Seed("password_protected_unterminated", unterminated);
  Bytes flipped = protected_field;
  flipped[text_end / 2] ^= 0x01;
  Seed("password_protected_flipped", flipped);
  Seed("password_marker_only", Text(std::string("\x01P1:", 4)));
  Seed("password_clear", Text("old clear pass"));
  Seed("password_clear_full", Bytes(alerts::kNotificationTextBytes, 'p'));
  Seed("password_empty", Bytes(alerts::kNotificationTextBytes, 0));
}

// TLS: the mode byte, piece size, flip position and mask, then the bytes.
void TlsSeeds() {
  const auto seed = [](const char* name, const std::string& header, const std::string& rest) {
    Seed(name, Text(header + rest));
  };
  seed("records_in_pieces", std::string("\x01\x07\xff\xff\x00", 5),
       "250-hello\r\n250 AUTH LOGIN\r\n");
  seed("records_flipped", std::string("\x01\x40\x10\x00\x01", 5), "220 ready\r\n");
  seed("records_empty", std::string("\x01\x01\x00\x00\x00", 5), "");
  seed("handshake_alert", std::string("\x00\x05\x00\x00\x00", 5),
       std::string("\x15\x03\x03\x00\x02\x02\x28", 7));
  seed("handshake_short_server_hello", std::string("\x00\xff\x00\x00\x00", 5),
       std::string("\x16\x03\x03\x00\x04\x02\x00\x00\x00", 9));
  seed("handshake_plain_text", std::string("\x00\x01\x00\x00\x00", 5), "250 this is not TLS\r\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <target> <directory>\n");
    return 2;
  }
  const std::string target = argv[1];
  g_directory = argv[2];
  if (target == "config_records_fuzz")
    ConfigRecordSeeds();
  else if (target == "settings_files_fuzz")
    SettingsSeeds();
  else if (target == "statistics_file_fuzz")
    StatisticsFileSeeds();
  else if (target == "packet_decode_fuzz")
    PacketSeeds();
  else if (target == "pcap_replay_fuzz")
    PcapSeeds();
  else if (target == "installation_record_fuzz")
    InstallationSeeds();
  else if (target == "smtp_password_fuzz")
    SmtpPasswordSeeds();
  else if (target == "tls_record_fuzz")
    TlsSeeds();
  else {
    std::fprintf(stderr, "fuzz_seeds: no seeds for %s\n", argv[1]);
    return 2;
  }
  return g_failed ? 1 : 0;
}
