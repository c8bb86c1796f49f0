// The platform's event under Wine: it lives in process memory until its handle is
// asked for, and from then on the handle is the event, with the state it had and
// with a thread that was already waiting moved over to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"

namespace {

bool WaitForFlag(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag.load(); ++i) ::Sleep(10);
  return flag.load();
}

TEST(Event, SetsResetsAndWakesInProcessMemory) {
  platform::Event manual(true);
  platform::Event automatic(false);
  EXPECT_FALSE(manual.Wait(0));
  EXPECT_FALSE(automatic.Wait(20));
  manual.Set();
  automatic.Set();
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(manual.Wait(0));
  EXPECT_TRUE(automatic.Wait(0));
  EXPECT_FALSE(automatic.Wait(0));
  manual.Reset();
  EXPECT_FALSE(manual.Wait(0));

  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = automatic.Wait(-1); });
  ::Sleep(50);
  EXPECT_FALSE(woken.load());
  automatic.Set();
  EXPECT_TRUE(WaitForFlag(woken));
  waiter.join();
}

TEST(Event, TheHandleTakesOverTheStateAndTheWaiters) {
  platform::Event manual(true);
  manual.Set();
  HANDLE handle = static_cast<HANDLE>(manual.NativeHandle());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(manual.NativeHandle(), handle);
  EXPECT_EQ(::WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
  manual.Reset();
  EXPECT_EQ(::WaitForSingleObject(handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Set from outside, as the capture device does.
  ::SetEvent(handle);
  EXPECT_TRUE(manual.Wait(0));

  // A thread parked in process memory before the handle existed wakes when the
  // handle is signalled.
  platform::Event automatic(false);
  std::atomic<bool> woken{false};
  std::thread waiter([&] { woken = automatic.Wait(-1); });
  ::Sleep(50);
  HANDLE other = static_cast<HANDLE>(automatic.NativeHandle());
  ASSERT_NE(other, nullptr);
  ::Sleep(50);
  EXPECT_FALSE(woken.load());
  ::SetEvent(other);
  EXPECT_TRUE(WaitForFlag(woken));
  waiter.join();
  EXPECT_EQ(::WaitForSingleObject(other, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

}  // namespace
