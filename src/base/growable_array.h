// The program's growable array: a count, element storage, a capacity and a growth
// step. Storage grows by whole steps; failures return -1 instead of throwing.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace base {

inline constexpr int kGrowthStep = 16;

template <typename T>
class GrowableArray {
 public:
  explicit GrowableArray(int growth_step = kGrowthStep)
      : step_(growth_step > 0 ? growth_step : 1) {}
  GrowableArray(const GrowableArray& other) : step_(other.step_) { CopyFrom(other); }
  GrowableArray& operator=(const GrowableArray& other) {
    if (this != &other) {
      step_ = other.step_;
      CopyFrom(other);
    }
    return *this;
  }
  GrowableArray(GrowableArray&& other) noexcept { Swap(other); }
  GrowableArray& operator=(GrowableArray&& other) noexcept {
    Swap(other);
    return *this;
  }

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  int GrowthStep() const { return step_; }
  bool Empty() const { return count_ == 0; }
  T& operator[](int index) { return items_[index]; }
  const T& operator[](int index) const { return items_[index]; }
  T* begin() { return items_.get(); }
  T* end() { return items_.get() + count_; }
  const T* begin() const { return items_.get(); }
  const T* end() const { return items_.get() + count_; }

  // Inserts n elements at index (clamped to 0..count); returns index or -1.
  int Insert(int index, const T* elements, int n) {
    index = OpenGap(index, n);
    if (index < 0) return -1;
    for (int i = 0; i < n; ++i) items_[index + i] = elements[i];
    return index;
  }
  int Insert(int index, const T& element) { return Insert(index, &element, 1); }
  int Append(const T& element) { return Insert(count_, &element, 1); }
  // The same for an element moved in, such as one that owns what it holds; on
  // failure the element is left as it was.
  int Insert(int index, T&& element) {
    index = OpenGap(index, 1);
    if (index >= 0) items_[index] = std::move(element);
    return index;
  }
  int Append(T&& element) { return Insert(count_, std::move(element)); }

  // Removes n elements from index; the capacity stays.
  void Remove(int index, int n = 1) {
    if (index < 0 || n <= 0 || index >= count_) return;
    if (index + n > count_) n = count_ - index;
    for (int i = index; i + n < count_; ++i) items_[i] = std::move(items_[i + n]);
    for (int i = count_ - n; i < count_; ++i) items_[i] = T();
    count_ -= n;
  }

  // Sets the capacity; elements beyond a smaller capacity are dropped.
  bool Resize(int capacity) {
    if (capacity < 0) capacity = 0;
    if (!Reallocate(capacity)) return false;
    if (count_ > capacity) count_ = capacity;
    return true;
  }

  void Clear() {
    items_.reset();
    count_ = capacity_ = 0;
  }

 private:
  // Makes room for n elements at index (clamped); the index, or -1 when the
  // storage cannot grow (nothing is changed then).
  int OpenGap(int index, int n) {
    if (n <= 0) return -1;
    if (index < 0 || index > count_) index = count_;
    if (count_ + n > capacity_) {
      int capacity = capacity_;
      while (count_ + n > capacity) capacity += step_;
      if (!Reallocate(capacity)) return -1;
    }
    for (int i = count_ - 1; i >= index; --i) items_[i + n] = std::move(items_[i]);
    count_ += n;
    return index;
  }

  bool Reallocate(int capacity) {
    std::unique_ptr<T[]> storage;
    if (capacity > 0) {
      storage.reset(new (std::nothrow) T[capacity]);
      if (!storage) return false;
    }
    int keep = count_ < capacity ? count_ : capacity;
    for (int i = 0; i < keep; ++i) storage[i] = std::move(items_[i]);
    items_ = std::move(storage);
    capacity_ = capacity;
    return true;
  }
  void CopyFrom(const GrowableArray& other) {
    Clear();
    if (other.capacity_ > 0 && Reallocate(other.capacity_)) {
      for (int i = 0; i < other.count_; ++i) items_[i] = other.items_[i];
      count_ = other.count_;
    }
  }
  void Swap(GrowableArray& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(count_, other.count_);
    std::swap(capacity_, other.capacity_);
    std::swap(step_, other.step_);
  }

  std::unique_ptr<T[]> items_;
  int count_ = 0;
  int capacity_ = 0;
  int step_ = kGrowthStep;
};

}  // namespace base
