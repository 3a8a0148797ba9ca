#pragma once

// One life of the window's page, from its load to its end. The long work a
// page starts on the native side (an export, a download) is only any use to
// that page: it shows the progress, takes the answer and records the file.
// When the web engine's page process ends under the window, nobody is left
// to do that, so such work ends with the page, by the same road its cancel
// and the application's shut-down take: its command's stop source.
// Short commands (a write, a read, a listing) just finish; their answers go
// nowhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

namespace zuvi::shell {

// The kinds of long work that end with the page that started them; the
// notice after a reload names them.
enum class PageWork : std::uint8_t {
  none,
  timeline_export,  // render_timeline
  media_download,   // the streamed and whole media downloads of the page
  ffmpeg_download,  // download_ffmpeg
  update_download,  // install_studio_update
};

inline constexpr std::size_t page_work_kinds = 4;

// What a page's end stopped: how many of each kind were running.
class StoppedWork {
 public:
  [[nodiscard]] std::size_t count(PageWork kind) const {
    return kind == PageWork::none ? 0 : counts_[index(kind)];
  }
  [[nodiscard]] bool empty() const {
    for (std::size_t n : counts_) {
      if (n != 0) return false;
    }
    return true;
  }
  void add(PageWork kind, std::size_t n = 1) {
    if (kind != PageWork::none) counts_[index(kind)] += n;
  }
  void remove(PageWork kind) {
    if (kind != PageWork::none && counts_[index(kind)] > 0) --counts_[index(kind)];
  }

 private:
  static std::size_t index(PageWork kind) { return static_cast<std::size_t>(kind) - 1; }
  std::array<std::size_t, page_work_kinds> counts_{};
};

class PageLife : public std::enable_shared_from_this<PageLife> {
 public:
  // Held while one command of the page does long work: the page's end
  // reaches the command's stop source for as long as it lives.
  class Running {
   public:
    Running(std::shared_ptr<PageLife> page, PageWork kind, std::stop_source work);
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();

   private:
    struct RequestStop {
      std::stop_source work;
      void operator()() const { work.request_stop(); }
    };
    std::shared_ptr<PageLife> page_;
    PageWork kind_;
    // Forwards the page's stop into the command's own, as the runtime's
    // shut-down is forwarded; runs at once when the page has ended already.
    std::stop_callback<RequestStop> forward_;
  };

  // Registers long work of `kind` whose command stops through `work`. Work
  // that a page which has ended already asks for is stopped at once.
  [[nodiscard]] std::unique_ptr<Running> enter(PageWork kind, std::stop_source work);

  // The page has ended: asks each piece of its long work to stop and answers
  // what was running. Later calls answer nothing.
  StoppedWork end();

 private:
  void leave(PageWork kind);

  std::mutex mutex_;
  StoppedWork running_;
  bool ended_ = false;
  std::stop_source stop_;
};

}  // namespace zuvi::shell
