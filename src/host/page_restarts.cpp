/*
 * Keeps the times of recent page ends to decide whether a reload is allowed, and words the log
 * line for that decision.
 */
#include "host/page_restarts.hpp"

namespace zuvi::host {

bool PageRestarts::note_end(Clock::time_point now) {
  // The new end counts too: after ends at 0 s, 30 s and 60 s the first is a full period old and
  // drops out, leaving two.
  ends_.push_back(now);
  while (!ends_.empty() && now - ends_.front() >= period) ends_.pop_front();
  return ends_.size() < most_ends;
}

std::string page_end_line(PageEnd end, bool loading_again) {
  std::string line = page_end_prefix;
  line += end == PageEnd::memory_limit ? " (the web engine's page process reached its memory limit)"
                                       : " (the web engine's page process crashed)";
  if (loading_again) {
    line += "; it is loaded again";
  } else {
    line += ", " + std::to_string(PageRestarts::most_ends) + " times within " +
            std::to_string(PageRestarts::period.count()) + " s; it is not loaded again";
  }
  return line;
}

}  // namespace zuvi::host
