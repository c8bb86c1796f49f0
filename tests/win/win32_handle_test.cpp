// The handle owners under Wine: each resource is freed exactly once, by whoever
// holds it last, and a selection puts back what was selected before it.
#include "platform/win32/win32_handle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

namespace {

using platform::ScopedBrush;
using platform::ScopedSelection;

bool Alive(HGDIOBJ object) {
  return ::GetObjectType(object) != 0;
}

TEST(Win32Handle, AnOwnerFreesWhatItHoldsLastAndNothingElse) {
  HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = ::CreateSolidBrush(RGB(0, 0, 255));
  ASSERT_TRUE(Alive(red) && Alive(blue));
  {
    ScopedBrush outer;
    {
      ScopedBrush inner(red);
      outer = std::move(inner);  // the moved-from owner gives the brush up
      EXPECT_EQ(inner.Get(), nullptr);
    }
    EXPECT_TRUE(Alive(red));
    outer.Reset(blue);  // frees what it held
    EXPECT_FALSE(Alive(red));
    EXPECT_TRUE(Alive(blue));
    outer.Reset(blue);  // the same handle again is kept, not freed
    EXPECT_TRUE(Alive(blue));
  }
  EXPECT_FALSE(Alive(blue));

  HBRUSH kept = ::CreateSolidBrush(RGB(0, 255, 0));
  {
    ScopedBrush owner(kept);
    EXPECT_EQ(owner.Release(), kept);
  }
  EXPECT_TRUE(Alive(kept));
  ::DeleteObject(kept);
}

TEST(Win32Handle, ASelectionPutsBackWhatItsFirstSelectReplaced) {
  platform::ScopedMemoryDc dc(::CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  HGDIOBJ original = ::GetCurrentObject(dc.Get(), OBJ_BRUSH);
  ScopedBrush first(::CreateSolidBrush(RGB(1, 2, 3)));
  ScopedBrush second(::CreateSolidBrush(RGB(4, 5, 6)));
  {
    ScopedSelection selected(dc.Get(), first.Get());
    selected.Select(dc.Get(), second.Get());
    EXPECT_EQ(::GetCurrentObject(dc.Get(), OBJ_BRUSH), second.Get());
  }
  EXPECT_EQ(::GetCurrentObject(dc.Get(), OBJ_BRUSH), original);

  ScopedSelection selected(dc.Get(), first.Get());
  selected.Restore();
  EXPECT_EQ(::GetCurrentObject(dc.Get(), OBJ_BRUSH), original);
}

}  // namespace
