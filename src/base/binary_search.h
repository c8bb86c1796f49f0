// The binary search shared by the string table and the command table. It probes
// mid = (low + high + 1) / 2 and stops when high - low < 2, then tests both ends;
// key(i) gives the key of element i of a table sorted in ascending order.
#pragma once

namespace base {

template <typename Key, typename KeyOf>
int BinarySearch(int count, Key wanted, KeyOf key) {
  if (count <= 0) return -1;
  int low = 0;
  int high = count - 1;
  while (high - low >= 2) {
    int mid = (low + high + 1) / 2;
    if (wanted < key(mid))
      high = mid;
    else
      low = mid;
  }
  if (key(low) == wanted) return low;
  if (key(high) == wanted) return high;
  return -1;
}

}  // namespace base
