#include "host/key_presses.hpp"

#include <algorithm>

namespace zuvi::host {

bool KeyPresses::note(const KeyPress& press) {
  // A press comes back at most once: forgotten when it does, so that a later
  // press with the same key and time (a display server that repeats a time
  // stamp) counts.
  if (const auto seen = std::ranges::find(counted_, press); seen != counted_.end()) {
    counted_.erase(seen);
    return false;
  }
  counted_.push_back(press);
  if (counted_.size() > remembered) counted_.pop_front();
  ++count_;
  return true;
}

}  // namespace zuvi::host
