#pragma once

// What the window does when the web engine's page process ends under it: a
// crash, a GPU driver's fault or an end at the engine's memory limit leaves
// the window blank, and a person could only kill the studio and start it
// again. The window loads its page again instead, unless the page keeps
// ending, which a reload in a loop would only repeat.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace zuvi::host {

// Why the page process ended, as the engine tells it.
enum class PageEnd { crashed, memory_limit, on_request };

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  // This many unexpected ends within `period` stop the reloads.
  static constexpr std::size_t most_ends = 3;
  static constexpr std::chrono::seconds period{60};

  // Notes an unexpected end at `now`; answers whether the page may be loaded
  // again, false once `most_ends` ends fall within one `period`.
  bool note_end(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
};

// The studio's exit status once its page kept ending and the window gave up
// on it, however the person then ends the studio: 70, EX_SOFTWARE of BSD's
// sysexits ("an internal software error"), so that whatever started the
// studio can tell such an end from a clean quit (0) and from a start that
// failed (1, 2, 101).
inline constexpr int page_gave_up_exit_status = 70;

// The one line the studio logs for an unexpected end of its page; every such
// line begins with `page_end_prefix`.
inline constexpr const char* page_end_prefix = "ZUVI Studio: the window's page stopped unexpectedly";
std::string page_end_line(PageEnd end, bool loading_again);

}  // namespace zuvi::host
