#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/openers.hpp"

namespace zuvi::test {

// Takes the desktop openers' requests ("open <uri>", "reveal <uri>") for its
// lifetime instead of the desktop.
class OpenerRecorder : public platform::OpenerRecorder {
 public:
  OpenerRecorder() { platform::set_opener_recorder(this); }
  ~OpenerRecorder() override { platform::set_opener_recorder(nullptr); }
  OpenerRecorder(const OpenerRecorder&) = delete;
  OpenerRecorder& operator=(const OpenerRecorder&) = delete;

  void record(std::string entry) override {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

}  // namespace zuvi::test
