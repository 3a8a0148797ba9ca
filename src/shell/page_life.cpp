#include "shell/page_life.hpp"

#include <utility>

#include "core/stop_gate.hpp"

namespace zuvi::shell {

PageLife::Running::Running(std::shared_ptr<PageLife> page, PageWork kind, std::stop_source work)
    : page_(std::move(page)), kind_(kind), forward_(page_->stop_.get_token(), RequestStop{std::move(work)}) {}

PageLife::Running::~Running() { page_->leave(kind_); }

std::unique_ptr<PageLife::Running> PageLife::enter(PageWork kind, std::stop_source work) {
  std::lock_guard lock(mutex_);
  // Counted only while the page lives: what it asks for after its end was
  // never running when the end was told.
  if (!ended_) running_.add(kind);
  return std::make_unique<Running>(shared_from_this(), ended_ ? PageWork::none : kind, std::move(work));
}

void PageLife::leave(PageWork kind) {
  std::lock_guard lock(mutex_);
  running_.remove(kind);
}

StoppedWork PageLife::end() {
  StoppedWork stopped;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return stopped;
    ended_ = true;
    stopped = running_;
  }
  // Each command's stop callbacks run here, on the caller's thread: they
  // only wake what the command waits on, but for a download placing its
  // file, which holds the stop until the file has its name, bounded. One
  // bound holds for all of them: the caller is the window's main loop.
  const core::StopRequestScope one_bound;
  stop_.request_stop();
  return stopped;
}

}  // namespace zuvi::shell
