// Feeds what name servers answer to the host hash, through its resolver thread:
// host names for addresses and addresses for names. Checks: an address's entry
// shows its dotted form or, once answered, the answer cut at its first zero and
// at 63 characters, and only when that is a host name (letters, digits, '-', '_'
// and '.'); the details line made with it is still one line with its source as
// shown; a copy into any buffer is that text cut to fit; a name's entry holds the
// first address answered, or 0 without one, and keeps its name.
//
// Input: pieces separated by 0x01 bytes. A piece that begins with 'N' is a name's
// answer, the rest read as dotted addresses separated by blanks; any other is an
// address's answer, all of it after its first byte.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "details/details_log.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "resolver/host_hash.h"

namespace {

using fuzz::Check;

constexpr size_t kMaxPieces = 16;

// The answers of the current input, by the address or name they answer for. Set
// before the resolver starts; its thread reads them after.
std::mutex g_answers_lock;
std::vector<std::string> g_address_answers;
std::vector<std::vector<uint32_t>> g_name_answers;

uint32_t AddressOf(size_t i) {
  return 0x000200C0u | static_cast<uint32_t>(i + 1) << 24;  // 192.0.2.<i + 1>
}

std::string NameOf(size_t i) {
  return "host" + std::to_string(i) + ".invalid";
}

std::string AnswerForAddress(uint32_t address) {
  std::lock_guard<std::mutex> lock(g_answers_lock);
  const size_t i = (address >> 24) - 1;
  return i < g_address_answers.size() ? g_address_answers[i] : std::string();
}

std::vector<uint32_t> AnswerForName(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_answers_lock);
  for (size_t i = 0; i < g_name_answers.size(); ++i)
    if (name == NameOf(i)) return g_name_answers[i];
  return {};
}

std::string Dotted(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF,
                (address >> 16) & 0xFF, address >> 24);
  return text;
}

bool IsHostName(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

bool WaitDone(const resolver::HostEntry* entry) {
  const uint64_t start = platform::TickMilliseconds();
  while (resolver::HostStateOf(*entry) != resolver::kHostDone) {
    if (platform::TickMilliseconds() - start > 5000) return false;
    platform::SleepMilliseconds(0);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size && pieces.size() <= kMaxPieces; ++i) {
    if (data[i] == 1)
      pieces.emplace_back();
    else
      pieces.back() += static_cast<char>(data[i]);
  }
  {
    std::lock_guard<std::mutex> lock(g_answers_lock);
    g_address_answers.clear();
    g_name_answers.clear();
    for (const std::string& piece : pieces) {
      if (piece.empty() || piece[0] != 'N') {
        g_address_answers.push_back(piece.empty() ? piece : piece.substr(1));
      } else {
        std::vector<uint32_t> addresses;
        const char* at = piece.c_str() + 1;
        unsigned a, b, c, d;
        int used = 0;
        while (std::sscanf(at, " %3u.%3u.%3u.%3u%n", &a, &b, &c, &d, &used) == 4) {
          addresses.push_back((a & 0xFF) | (b & 0xFF) << 8 | (c & 0xFF) << 16 | (d & 0xFF) << 24);
          at += used;
        }
        g_name_answers.push_back(addresses);
      }
    }
  }

  Check(resolver::StartResolver({AnswerForName, AnswerForAddress}) == 0);
  std::vector<resolver::HostEntry*> by_address, by_name;
  for (size_t i = 0; i < g_address_answers.size(); ++i)
    by_address.push_back(resolver::FindHostByAddress(AddressOf(i)));
  for (size_t i = 0; i < g_name_answers.size(); ++i)
    by_name.push_back(resolver::FindHostByName(NameOf(i)));

  for (size_t i = 0; i < by_address.size(); ++i) {
    resolver::HostEntry* entry = by_address[i];
    Check(entry != nullptr && WaitDone(entry));
    const std::string& answer = g_address_answers[i];
    std::string cut = answer.substr(0, answer.find('\0'));
    if (cut.size() > 63) cut.resize(63);
    const std::string shown = resolver::HostText(*entry);
    Check(shown == (IsHostName(cut) ? cut : Dotted(AddressOf(i))));
    for (int bytes : {1, 2, 16, 64, 80}) {
      char copy[80];
      const int length = resolver::CopyHostText(*entry, copy, bytes);
      Check(length == static_cast<int>(std::min<size_t>(shown.size(), bytes - 1)));
      Check(std::string(copy) == shown.substr(0, static_cast<size_t>(length)));
    }
    char line[details::kLineBytes];
    const int length = details::FormatDetailsLine(line, "01.01.2004 00:00:00", shown.c_str(), 53,
                                                  "10.0.0.1", 40000, 1500, 17);
    const std::string text(line, static_cast<size_t>(length));
    Check(text.find_first_of("\r\n") == std::string::npos);
    Check(text.compare(0, 21 + shown.size() + 4, "01.01.2004 00:00:00: " + shown + ":53 ") == 0);
  }
  for (size_t i = 0; i < by_name.size(); ++i) {
    resolver::HostEntry* entry = by_name[i];
    Check(entry != nullptr && WaitDone(entry));
    const std::vector<uint32_t>& answer = g_name_answers[i];
    Check(resolver::HostAddress(*entry) == (answer.empty() ? 0u : answer[0]));
    Check(resolver::HostText(*entry) == NameOf(i));
  }
  // Frees every entry, so each input starts from an empty table.
  resolver::StopResolver();
  return 0;
}
