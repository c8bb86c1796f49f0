#include "capture/capture_thread.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "base/crc32.h"
#include "base/thread_wait.h"
#include "capture/packet_decode.h"

namespace capture {
namespace {

std::atomic<PacketSink> g_sink{nullptr};
std::atomic<PacketBatchSink> g_batch_sink{nullptr};

// The thread works on its own copy of the entry: the copy shares the entry's
// capture state and session, and nothing the list does can pull either away
// mid-packet, not even once the thread has been abandoned.
void RunCapture(const Interface& entry) {
  CaptureState& state = *entry.capture;
  NetworkDriver& driver = *entry.driver;
  Packet packets[kCaptureBatch];
  const bool own_frames_only = !entry.all_traffic && HasKnownMac(entry);
  for (;;) {
    if (!state.packet_event.Wait(-1)) return;
    state.packet_event.Reset();
    // A stop has told the source to stop before it clears the flag, so what the
    // source still hands out is what it had taken before: drained once more, then
    // the thread ends. Nothing taken off the network is left uncounted.
    const bool last = !state.capturing.load();
    // Drain everything that waits, a batch at a time.
    int read;
    while ((read = driver.ReadPackets(entry.adapter_handle, state.batch_buffer, kCaptureBatch)) >
           0) {
      state.packets_read.fetch_add(static_cast<uint64_t>(read), std::memory_order_relaxed);
      int decoded = 0;
      for (int i = 0; i < read; ++i) {
        const uint8_t* buffer = state.batch_buffer + static_cast<size_t>(i) * kReceiveBufferBytes;
        uint32_t captured = GetReceiveHeader(buffer).captured_bytes;
        if (captured > kMaxFrameBytes) captured = kMaxFrameBytes;
        const uint8_t* frame = buffer + kReceiveHeaderBytes;
        if (own_frames_only && !IsOwnFrame(frame, captured, entry.mac_address)) continue;
        if (DecodeFrame(frame, captured, packets[decoded])) ++decoded;
      }
      if (decoded == 0) continue;
      if (PacketBatchSink batch = g_batch_sink.load()) {
        batch(entry, packets, decoded);
      } else if (PacketSink sink = g_sink.load()) {
        for (int i = 0; i < decoded; ++i) sink(entry, packets[i]);
      }
    }
    if (last) return;
  }
}

}  // namespace

bool HasKnownMac(const Interface& entry) {
  for (uint8_t byte : entry.mac_address)
    if (byte != 0) return true;
  return false;
}

bool IsOwnFrame(const uint8_t* frame, uint32_t captured, const uint8_t* mac) {
  if (captured < 12) return false;
  // The group bit of the destination: broadcast and every multicast.
  if (frame[0] & 0x01) return true;
  return std::memcmp(frame, mac, kMacAddressBytes) == 0 ||
         std::memcmp(frame + 6, mac, kMacAddressBytes) == 0;
}

void SetPacketSink(PacketSink sink) {
  g_sink.store(sink);
}

void SetPacketBatchSink(PacketBatchSink sink) {
  g_batch_sink.store(sink);
}

bool StartCapture(int index, bool all_traffic) {
  InterfaceList& list = Interfaces();
  if (index < 0 || index >= list.Count()) return false;
  Interface& entry = list[index];
  if (!entry.driver || !entry.capture) return false;
  if (entry.IsCapturing()) StopCapture(index);
  NetworkDriver& driver = *entry.driver;
  CaptureState& state = *entry.capture;
  const uint32_t adapter = entry.adapter_handle;

  entry.all_traffic = all_traffic;
  bool promiscuous_set = false;
  uint32_t current_filter = 0;
  if (QueryPacketFilter(driver, adapter, current_filter)) {
    // The first value read is the adapter's own, kept for the whole run.
    if (entry.saved_packet_filter == 0) entry.saved_packet_filter = current_filter;
    if (all_traffic) {
      promiscuous_set = SetPacketFilter(driver, adapter, kPacketTypePromiscuous);
      entry.all_traffic = promiscuous_set;
    }
    if (!entry.all_traffic && !SetPacketFilter(driver, adapter, entry.saved_packet_filter))
      return false;
  }

  // Cleared before the driver has it, so a signal it gives at once is kept.
  state.packet_event.Reset();
  if (!driver.SetPacketEvent(adapter, &state.packet_event)) {
    if (promiscuous_set) SetPacketFilter(driver, adapter, entry.saved_packet_filter);
    return false;
  }

  state.capturing.store(true);

  // The copy holds the state that holds the thread that holds the copy: the thread
  // lets go of it when it ends, or the state would never be freed.
  Interface copy = entry;
  auto body = [copy]() mutable {
    RunCapture(copy);
    copy.capture.reset();
    copy.driver.reset();
  };
  if (!state.thread.Start(body, platform::ThreadPriority::kAboveNormal)) {
    StopCapture(index);
    return false;
  }
  // Without the mode (a pcap source reopens the device for it) the adapter
  // delivers nothing, so the start has failed.
  if (!driver.SetCaptureMode(adapter, entry.all_traffic ? kCaptureModeAll : kCaptureModeLocal)) {
    StopCapture(index);
    return false;
  }
  return true;
}

void StopCapture(int index, uint32_t limit_ms) {
  InterfaceList& list = Interfaces();
  if (index < 0 || index >= list.Count()) return;
  Interface& entry = list[index];
  if (!entry.IsCapturing()) return;
  NetworkDriver& driver = *entry.driver;
  CaptureState& state = *entry.capture;
  const uint32_t adapter = entry.adapter_handle;

  driver.SetPacketEvent(adapter, nullptr);
  driver.SetCaptureMode(adapter, kCaptureModeStop);
  if (entry.all_traffic && entry.saved_packet_filter != 0)
    SetPacketFilter(driver, adapter, entry.saved_packet_filter);

  // The source takes nothing more now; the thread reads what it still holds before
  // it ends, and only then is the adapter released (which lets go of that).
  state.capturing.store(false);
  state.packet_event.Set();
  // A thread left behind still holds the old state and may wake on it later; a
  // restart of the entry must not share its event, flag or buffer.
  if (!base::WaitForThread(state.thread, limit_ms))
    entry.capture = std::make_shared<CaptureState>();
  driver.ReleaseAdapter(adapter);
}

void StopAllCapture() {
  InterfaceList& list = Interfaces();
  for (int i = 0; i < list.Count(); ++i) StopCapture(i);
}

void StartMonitoring(const MonitoredInterfaces& monitored) {
  InterfaceList& list = Interfaces();
  for (int i = 0; i < list.Count(); ++i) StopCapture(i);
  int count = monitored.count < kMaxMonitoredInterfaces ? monitored.count : kMaxMonitoredInterfaces;
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < list.Count(); ++i) {
      if (base::Crc32(list[i].name) != monitored.ids[k]) continue;
      StartCapture(i, monitored.modes[k] != 0);
      break;
    }
  }
  // A recording was asked for explicitly: it counts even where the settings (made
  // for the live network) leave its adapter out, in local mode.
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].driver && list[i].driver->IsRecording() && !list[i].IsCapturing())
      StartCapture(i, false);
}

}  // namespace capture
