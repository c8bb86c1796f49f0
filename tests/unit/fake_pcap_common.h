// What the two stand-in pcap libraries share: the export of their entry points
// and the device record of a device listing, laid out as the driver reads it.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define FAKE_PCAP_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_PCAP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct FakePcapDevice {
  FakePcapDevice* next;
  char* name;
  char* description;
  void* addresses;
  uint32_t flags;
};
