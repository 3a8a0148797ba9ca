#include "output_download/stream_download.hpp"

#include <atomic>
#include <cerrno>
#include <utility>

#include "core/http_client.hpp"
#include "core/os_error.hpp"
#include "core/stop_gate.hpp"
#include "core/text.hpp"
#include "output_download/background_hash.hpp"
#include "output_download/media_type.hpp"
#include "output_download/save_workflow_output.hpp"
#include "output_download/write_back.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_text.hpp"
#include "workflow_package/content_addressed.hpp"

namespace zuvi::output_download {

namespace {

constexpr std::chrono::milliseconds real_time_limit{900'000};
constexpr std::chrono::milliseconds report_interval{100};

#ifdef ZUVI_TEST_HOOKS
std::atomic<std::chrono::milliseconds::rep> time_limit_override{0};
#endif

// 900 seconds for the whole exchange, body included.
std::chrono::milliseconds download_time_limit() {
#ifdef ZUVI_TEST_HOOKS
  if (const auto limit = time_limit_override.load(); limit > 0) return std::chrono::milliseconds(limit);
#endif
  return real_time_limit;
}

// Places a complete part file (synced and closed) as `mode` says.
CommandResult<std::string> finalize_download(DownloadFinalizeMode mode, platform::StagingFile& part,
                                             const std::string& folder, std::string_view name,
                                             std::string_view sha256) {
  switch (mode) {
    case DownloadFinalizeMode::SaveWorkflowOutput: return save_workflow_output(part, folder, name);
    case DownloadFinalizeMode::ContentAddressed:
      return workflow_package::persist_content_addressed(part, folder, name, sha256);
    case DownloadFinalizeMode::ReplaceCacheEntry: {
      std::string target = projects::join_path(folder, name);
      if (auto placed = part.place(target, true); !placed) {
        return std::unexpected("Failed to cache media: " + core::os_error_text(placed.error()));
      }
      return target;
    }
  }
  return std::unexpected("Unknown download placement.");
}

// What one download has gathered while its body streams in.
class Transfer {
 public:
  explicit Transfer(const DownloadRequest& request) : request_(request) {}

  std::expected<void, std::string> on_head(const core::http::ResponseHead& head) {
    if (auto status = core::http::status_error_text(head.status)) return std::unexpected("Failed to download media: " + *status);
    if (const auto length = head.content_length(); length && *length > 0) total_ = *length;
    report(0, total_);
    if (auto type = visible_content_type(head.header("content-type"))) content_type_ = std::string(*type);

    name_ = projects::safe_import_file_name(request_.name);
    if (request_.picture && !projects::name_extension(name_)) {
      name_ += '.';
      name_ += picture_extension(content_type_);
    }

    if (auto made = platform::make_directories(request_.folder); !made) return create_failure(made.error());
    auto part = platform::StagingFile::create(request_.folder, name_);
    if (!part) return create_failure(part.error());
    part_.emplace(std::move(*part));
    write_back_.emplace(part_->fd());
    last_report_ = request_.now();
    return {};
  }

  std::expected<void, std::string> on_body(std::span<const char> piece) {
    // The piece is written with the rest of its span, once the span is full.
    if (auto added = hash_.add(piece); !added) return write_failure(added.error());
    received_ += piece.size();
    if (const auto now = request_.now(); now - last_report_ >= report_interval) {
      report(received_, total_);
      last_report_ = now;
    }
    return {};
  }

  CommandResult<DownloadedFile> place() {
    if (received_ == 0) return std::unexpected("Downloaded output media is empty.");
    if (auto written = hash_.flush(); !written) return write_failure(written.error());
    if (auto flushed = part_->finish_writing(); !flushed) {
      return std::unexpected("Failed to flush output: " + core::os_error_text(flushed.error()));
    }
    // A download stopped once its body was in (the page that asked for it
    // ended meanwhile) places nothing: nobody is left to record the file. A
    // stop that comes while the file takes its name waits for it, and the
    // download has finished.
    std::string digest = hash_.finish_hex();
    core::StopGate gate(request_.stop);
    auto placed = gate.run([&] { return finalize_download(request_.mode, *part_, request_.folder, name_, digest); });
    if (!placed) return std::unexpected("Failed to read media download: " + std::string(core::http::stopped_text));
    if (!*placed) return std::unexpected(std::move(placed->error()));
    report(received_, received_);
    return DownloadedFile{std::move(**placed), received_, std::move(digest), std::move(content_type_)};
  }

 private:
  static std::unexpected<std::string> create_failure(int error) {
    return std::unexpected("Failed to create temporary output: " + core::os_error_text(error));
  }
  static std::unexpected<std::string> write_failure(int error) {
    return std::unexpected("Failed to write output: " + core::os_error_text(error));
  }

  // A whole span of the body into the part file, the hash reading it meanwhile.
  std::expected<void, int> write_span(std::span<const char> span) {
    if (auto written = platform::write_all(part_->fd(), span.data(), span.size()); !written) return written;
    write_back_->wrote(span.size());
    return {};
  }

  void report(std::uint64_t received, std::optional<std::uint64_t> total) const {
    if (request_.progress) request_.progress({received, total});
  }

  const DownloadRequest& request_;
  std::optional<std::uint64_t> total_;
  std::optional<std::string> content_type_;
  std::string name_;
  std::optional<platform::StagingFile> part_;  // dropped, and so removed, unless placed
  std::optional<WriteBack> write_back_;
  std::uint64_t received_ = 0;
  std::chrono::steady_clock::time_point last_report_;
  // Gathers the body into spans that it hashes beside their writes; its
  // thread starts with the transfer, not while the response head waits to be
  // taken.
  BackgroundHash hash_{default_hash_queue_bytes, [this](std::span<const char> span) { return write_span(span); }};
};

}  // namespace

#ifdef ZUVI_TEST_HOOKS
void set_download_time_limit(std::chrono::milliseconds limit) { time_limit_override = limit.count(); }
#endif

CommandResult<DownloadedFile> stream_download(const DownloadRequest& request) {
  auto url = core::http::parse_url(core::trim_text(request.url));
  if (!url) return std::unexpected("Invalid media URL: " + url.error());
  if (url->scheme != "http" && url->scheme != "https") {
    return std::unexpected("Only HTTP or HTTPS media URLs can be downloaded.");
  }

  Transfer transfer(request);
  core::http::Request get;
  get.url = std::move(url->text);
  get.timeout = download_time_limit();
  get.stop = request.stop;
  core::http::Handlers handlers;
  handlers.on_head = [&](const core::http::ResponseHead& head) { return transfer.on_head(head); };
  handlers.on_body = [&](std::span<const char> piece) { return transfer.on_body(piece); };
  auto exchanged = core::http::perform(get, handlers);
  if (!exchanged) {
    const core::http::Failure& failure = exchanged.error();
    // A handler's refusal is already the download's message.
    if (failure.kind == core::http::Failure::Kind::refused) return std::unexpected(failure.text);
    if (failure.stage == core::http::Failure::Stage::head) {
      return std::unexpected("Failed to download media: " + failure.text);
    }
    return std::unexpected("Failed to read media download: " + failure.text);
  }
  return transfer.place();
}

}  // namespace zuvi::output_download
