#pragma once

#include <mutex>
#include <set>
#include <string>

namespace zuvi::projects {

// The workflow folder roots opened in this process: written by the project
// tree listing, read by every project item operation.
class WorkflowFileRoots {
 public:
  void insert(const std::string& root) {
    std::lock_guard lock(mutex_);
    roots_.insert(root);
  }
  [[nodiscard]] bool contains(const std::string& root) const {
    std::lock_guard lock(mutex_);
    return roots_.contains(root);
  }
  [[nodiscard]] std::set<std::string> snapshot() const {
    std::lock_guard lock(mutex_);
    return roots_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> roots_;
};

}  // namespace zuvi::projects
