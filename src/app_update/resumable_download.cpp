/*
 * Downloads one file over HTTP into the cache folder and continues a partial download where it
 * stopped. download_resumable reads the stored plan and hands it to a Transfer, whose handlers
 * judge the response head and append the body to the part file. The state record is saved before
 * the first body byte and again with the final size after the last one. When a handler ends the
 * exchange, restart_ or outcome_ tells run the reason.
 */
#include "app_update/resumable_download.hpp"

#include <charconv>
#include <utility>

#include "core/os_error.hpp"
#include "core/text.hpp"
#include "platform/files.hpp"
#include "platform/unique_fd.hpp"

namespace zuvi::app_update {
namespace {

using core::http::Header;
using core::http::ResponseHead;
using Clock = std::chrono::steady_clock;

// The shortest gap between two reports while the body arrives; the reports at the start and at the
// end do not wait for it.
constexpr auto kReportInterval = std::chrono::milliseconds(150);

std::string failed_text(std::string_view detail) { return "Update download failed: " + std::string(detail); }
std::string status_text(long status) { return "Update download failed (HTTP " + std::to_string(status) + ")."; }
constexpr std::string_view kInvalidPackage = "The update server returned an invalid package.";
constexpr std::string_view kTooLarge = "The update download exceeded its expected size.";
constexpr std::string_view kInterrupted = "The update download was interrupted before completion.";

bool is_visible_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  return true;
}

// A stored validator that could split or end the header line is not sent.
bool fit_for_header(std::string_view text) {
  // Bytes from 0x80 up pass here, though is_visible_ascii refuses them; only control characters
  // other than tab, and DEL, are turned away.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_number(std::string_view text) {
  // One leading plus sign is accepted, so "+5" reads as 5. Empty text, "5 " and a number beyond 64
  // bits give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_encoded(const ResponseHead& head) {
  const auto encoding = head.header("Content-Encoding");
  return encoding && *encoding != "identity";
}

void report(const DownloadProgressFn& on_progress, std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!on_progress) return;
  try {
    on_progress(received, total);
  } catch (...) {
    // The caller's reporting never stops the download.
  }
}

// One run of the transfer: at most two exchanges, the second only after a
// refused resume.
class Transfer {
 public:
  explicit Transfer(const ResumableDownload& download, ResumePlan plan) : d_(download), plan_(std::move(plan)) {}

  std::expected<void, DownloadFailure> run() {
    for (;;) {
      // Both signals are cleared so that a second exchange does not see the verdict of the first.
      restart_ = false;
      outcome_.reset();
      auto exchanged = core::http::perform(request(), handlers());
      // The handlers' verdicts are read before `exchanged`, so that a refusal keeps its own
      // message and a restart is not taken for a transfer failure.
      if (restart_) {
        if (auto removed = remove_cache_files(d_.paths); !removed) return fail(removed.error());
        // A fresh plan sends no Range header, and on_head asks for a restart only while resuming,
        // so this branch cannot be taken twice.
        plan_ = ResumePlan{};
        continue;
      }
      if (outcome_) {
        part_.reset();
        return std::unexpected(std::move(*outcome_));
      }
      if (!exchanged) {
        // Closes the part file but leaves it and its record in place, so a later call can resume
        // from them.
        part_.reset();
        auto& failure = exchanged.error();
        if (failure.kind == core::http::Failure::Kind::stopped) {
          return std::unexpected(DownloadFailure{true, std::move(failure.text)});
        }
        return fail(failed_text(failure.text));
      }
      return finish();
    }
  }

 private:
  static std::unexpected<DownloadFailure> fail(std::string text) {
    return std::unexpected(DownloadFailure{false, std::move(text)});
  }

  core::http::Request request() const {
    core::http::Request request;
    // Assigns only the options part of the request; address, headers and stop signals are filled
    // in below.
    static_cast<core::http::ClientOptions&>(request) = d_.client;
    request.url = d_.url;
    for (const Header& header : d_.headers) {
      // The caller's versions of these three are dropped, since a second value could ask for an
      // encoded body or for a range that does not start at the end of the part file.
      if (core::equals_ignoring_ascii_case(header.name, "Accept-Encoding") ||
          core::equals_ignoring_ascii_case(header.name, "Range") ||
          core::equals_ignoring_ascii_case(header.name, "If-Range")) {
        continue;
      }
      request.headers.push_back(header);
    }
    request.headers.push_back({"Accept-Encoding", "identity"});
    if (plan_.resumes()) {
      // With 1000 bytes on disk this asks for "bytes=1000-". If-Range makes the server send the
      // whole file with status 200 when the validator no longer matches, and on_head then starts
      // afresh.
      request.headers.push_back({"Range", "bytes=" + std::to_string(plan_.part_size) + "-"});
      if (plan_.validator && fit_for_header(*plan_.validator)) request.headers.push_back({"If-Range", *plan_.validator});
    }
    request.stop = d_.stop;
    request.abort = d_.abort;
    return request;
  }

  core::http::Handlers handlers() {
    return {[this](const ResponseHead& head) { return on_head(head); },
            [this](std::span<const char> piece) { return on_body(piece); }};
  }

  // Refuses the response with a final answer.
  std::expected<void, std::string> refuse(std::string text) {
    outcome_ = DownloadFailure{false, text};
    return std::unexpected(std::move(text));
  }

  std::expected<void, std::string> on_head(const ResponseHead& head) {
    const auto validator = response_validator(head);
    // While resuming, a fitting 206 is appended, and any other 206 or a 416 leads to a restart. A
    // 200 goes on below as a fresh download. Another status, such as 503, is refused before
    // anything is removed, so the partial file survives it. Without a resume, a 206 is refused
    // like any other status.
    if (plan_.resumes() && (head.status == 206 || head.status == 416)) {
      if (head.status == 206 && fits(head, validator)) {
        offset_ = plan_.part_size;
        total_ = parse_content_range_total(head, offset_);
        // fits has already found the two equal where both exist; the stored one is kept when the
        // response names none.
        validator_ = validator ? validator : plan_.validator;
        return begin_body();
      }
      restart_ = true;
      return std::unexpected(std::string("resume refused"));
    }
    if (head.status != 200) return refuse(status_text(head.status));
    const auto length = head.content_length();
    // A missing length is accepted here, and on_body then holds the body to MAX_DOWNLOAD_BYTES
    // instead.
    if (is_encoded(head) || (length && (*length == 0 || *length > MAX_DOWNLOAD_BYTES))) {
      return refuse(std::string(kInvalidPackage));
    }
    // begin_body opens the file for appending, so old bytes left here would end up in front of the
    // new ones. The removal waits until the response has passed the checks above.
    if (auto removed = remove_cache_files(d_.paths); !removed) return refuse(removed.error());
    offset_ = 0;
    total_ = length;
    validator_ = validator;
    return begin_body();
  }

  bool fits(const ResponseHead& head, const std::optional<std::string>& validator) const {
    const auto total = parse_content_range_total(head, plan_.part_size);
    if (!total || is_encoded(head)) return false;
    // An unknown stored total is not compared. Likewise the validators are compared only when both
    // sides have one.
    if (plan_.kind == ResumePlan::Kind::resume_known_total && *total != plan_.total) return false;
    return !(validator && plan_.validator && *validator != *plan_.validator);
  }

  std::expected<void, std::string> begin_body() {
    auto opened = platform::open_for_append(d_.paths.part_path);
    if (!opened) return refuse(cache_error_text(core::os_error_text(opened.error())));
    part_ = std::move(*opened);
    // Saved before any body byte is written, so an interrupted run leaves a record of what the
    // part file belongs to.
    if (auto saved = save_download_state(d_.paths.state_path, {d_.identity, total_, validator_}); !saved) {
      return refuse(saved.error());
    }
    // Counts the whole file and not just this exchange: after resuming at 1000, a piece of 500
    // bytes makes it 1500.
    received_ = offset_;
    last_report_ = d_.now();
    report(d_.on_progress, received_, total_);
    return {};
  }

  std::expected<void, std::string> on_body(std::span<const char> piece) {
    if (piece.empty()) return {};
    received_ += piece.size();
    // Checked before the write, so the excess piece does not reach the disk. With a total of 1000
    // and 900 received, a piece of 200 makes 1100 and is refused.
    if (received_ > total_.value_or(MAX_DOWNLOAD_BYTES)) return refuse(std::string(kTooLarge));
    // Written straight to the file with no buffer of our own, so nothing is
    // pending when a report goes out.
    if (auto written = platform::write_all(part_.get(), piece.data(), piece.size()); !written) {
      return refuse(cache_error_text(core::os_error_text(written.error())));
    }
    if (const auto now = d_.now(); now - last_report_ >= kReportInterval) {
      report(d_.on_progress, received_, total_);
      last_report_ = now;
    }
    return {};
  }

  std::expected<void, DownloadFailure> finish() {
    // The bytes are synced before the record below declares the file complete. A short download
    // passes through here as well and stays on disk for a resume.
    if (auto closed = platform::sync_and_close(std::move(part_)); !closed) {
      return fail(cache_error_text(core::os_error_text(closed.error())));
    }
    // Without a known total only an empty body can be recognized as interrupted at this point.
    if (received_ == 0 || (total_ && received_ != *total_)) return fail(std::string(kInterrupted));
    // The size is now known even if the server never gave it. The next load sees a part file as
    // large as its total, and download_resumable returns without a request.
    total_ = received_;
    if (auto saved = save_download_state(d_.paths.state_path, {d_.identity, total_, validator_}); !saved) {
      return fail(saved.error());
    }
    report(d_.on_progress, received_, received_);
    return {};
  }

  // Held by reference, so the download description must outlive the transfer.
  const ResumableDownload& d_;
  ResumePlan plan_;
  bool restart_ = false;
  std::optional<DownloadFailure> outcome_;
  platform::UniqueFd part_;
  std::uint64_t offset_ = 0;
  std::uint64_t received_ = 0;
  std::optional<std::uint64_t> total_;
  std::optional<std::string> validator_;
  Clock::time_point last_report_;
};

}  // namespace

std::optional<std::uint64_t> parse_content_range_total(const ResponseHead& head, std::uint64_t offset) {
  const auto header = head.header("Content-Range");
  if (!header || !is_visible_ascii(*header)) return std::nullopt;
  std::string_view text = *header;
  constexpr std::string_view prefix = "bytes ";
  if (!text.starts_with(prefix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = text.substr(0, slash);
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto start = parse_number(range.substr(0, dash));
  const auto end = parse_number(range.substr(dash + 1));
  const auto total = parse_number(text.substr(slash + 1));
  if (!start || !end || !total) return std::nullopt;
  // The range must start at the offset and run to the end of the file. For offset 1000, "bytes
  // 1000-4999/5000" fits, since 4999 + 1 = 5000, and a Content-Length, if present, must be 4000. A
  // total given as "*" has already failed to parse.
  if (*start != offset || *end < *start || *total > MAX_DOWNLOAD_BYTES || *end + 1 != *total) return std::nullopt;
  if (head.header("Content-Length") && head.content_length() != *total - offset) return std::nullopt;
  return total;
}

std::optional<std::string> response_validator(const ResponseHead& head) {
  // A weak tag starts with W and not with a quote, so it is passed over in favour of
  // Last-Modified; If-Range calls for a strong tag.
  if (const auto tag = head.header("ETag");
      tag && !tag->empty() && is_visible_ascii(*tag) && tag->front() == '"' && tag->back() == '"') {
    return std::string(*tag);
  }
  if (const auto modified = head.header("Last-Modified"); modified && is_visible_ascii(*modified)) {
    return std::string(*modified);
  }
  return std::nullopt;
}

core::http::ClientOptions download_client_options() {
  core::http::ClientOptions options;
  options.connect_timeout = std::chrono::seconds(15);
  options.read_timeout = std::chrono::seconds(30);
  options.timeout = std::chrono::milliseconds(0);
  options.max_redirects = 10;
  return options;
}

std::expected<void, DownloadFailure> download_resumable(const ResumableDownload& download) {
  auto plan = load_download_state(download.paths, download.identity);
  if (!plan) return std::unexpected(DownloadFailure{false, std::move(plan.error())});
  // Reported ahead of the completeness check, so a caller whose file is already whole still sees
  // its full size.
  if (plan->resumes()) report(download.on_progress, plan->part_size, plan->total);
  if (plan->complete()) return {};
  return Transfer(download, std::move(*plan)).run();
}

}  // namespace zuvi::app_update
