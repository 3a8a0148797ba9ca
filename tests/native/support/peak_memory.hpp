#pragma once

#include <cstdint>

namespace zuvi::test {

// How much this process's resident memory rose above where it stood when the
// object was made, at its highest: the kernel's high-water mark is reset to
// the current size first, so earlier tests do not count.
class PeakMemoryGrowth {
 public:
  PeakMemoryGrowth();
  // False where the mark cannot be reset; the growth then means nothing.
  [[nodiscard]] bool usable() const { return usable_; }
  [[nodiscard]] std::uint64_t bytes() const;

 private:
  std::uint64_t start_ = 0;
  bool usable_ = false;
};

}  // namespace zuvi::test
