#include "output_download/whole_download.hpp"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <utility>

#include "core/propagate.hpp"
#include "core/stop_gate.hpp"
#include "file_helpers/atomic_write.hpp"
#include "core/os_error.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "output_download/media_type.hpp"
#include "output_download/write_back.hpp"
#include "outputs/media_mapping.hpp"
#include "platform/files.hpp"
#include "projects/item_names.hpp"
#include "projects/path_resolvers.hpp"
#include "projects/path_text.hpp"

namespace zuvi::output_download {

namespace {

// Where a whole-body fetch failed; each routine words them its own way.
enum class FetchStep { request, status, read, size };

struct FetchFailure {
  FetchStep step;
  std::string text;
};

struct Fetched {
  std::optional<std::string> content_type;  // only when every byte is visible ASCII
  std::string body;                         // empty when the body went to a sink
};

// Takes the body piece by piece in place of memory; an errno value ends the
// transfer and is kept.
using BodySink = std::function<std::expected<void, int>(std::span<const char>)>;

// Writes each piece to `fd`, adding its size to `written`. Every such file
// ends in a sync: its bytes start on their way to the disk as they come.
BodySink file_sink(int fd, std::uint64_t& written) {
  // Shared: a sink is copied, while the write-back keeps a thread.
  return [fd, &written,
          write_back = std::make_shared<WriteBack>(fd)](std::span<const char> piece) -> std::expected<void, int> {
    if (auto done = platform::write_all(fd, piece.data(), piece.size()); !done) return std::unexpected(done.error());
    written += piece.size();
    write_back->wrote(piece.size());
    return {};
  };
}

constexpr std::uint64_t no_size_limit = std::numeric_limits<std::uint64_t>::max();

// "512 MiB", or the bytes when the limit is no whole number of MiB.
std::string size_text(std::uint64_t bytes) {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  if (bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// One GET whose body is gathered whole, in memory or into `sink`. A status
// outside 200..299 refuses the response before any body byte is taken; a
// body above `max_bytes` is refused when its length is announced or as soon
// as it grows past it.
std::expected<Fetched, FetchFailure> fetch(const core::http::Request& request, const BodySink& sink = {},
                                           int* sink_error = nullptr, std::uint64_t max_bytes = no_size_limit) {
  Fetched fetched;
  bool status_refused = false;
  bool too_large = false;
  std::uint64_t received = 0;
  const auto refuse_size = [&] {
    too_large = true;
    return std::unexpected("the file is larger than " + size_text(max_bytes) + ".");
  };
  core::http::Handlers handlers;
  handlers.on_head = [&](const core::http::ResponseHead& head) -> std::expected<void, std::string> {
    if (head.status < 200 || head.status > 299) {
      status_refused = true;
      return std::unexpected(core::http::status_line_text(head.status));
    }
    if (auto type = visible_content_type(head.header("content-type"))) fetched.content_type = std::string(*type);
    const auto length = head.content_length();
    if (length && *length > max_bytes) return refuse_size();
    // Room for the announced body at once: it is within the limit.
    if (length && !sink) fetched.body.reserve(*length);
    return {};
  };
  handlers.on_body = [&](std::span<const char> piece) -> std::expected<void, std::string> {
    received += piece.size();
    if (received > max_bytes) return refuse_size();
    if (!sink) {
      fetched.body.append(piece.data(), piece.size());
      return {};
    }
    if (auto taken = sink(piece); !taken) {
      if (sink_error != nullptr) *sink_error = taken.error();
      return std::unexpected("the body could not be written");
    }
    return {};
  };
  auto exchanged = core::http::perform(request, handlers);
  if (!exchanged) {
    auto& failure = exchanged.error();
    if (status_refused) return std::unexpected(FetchFailure{FetchStep::status, std::move(failure.text)});
    if (too_large) return std::unexpected(FetchFailure{FetchStep::size, std::move(failure.text)});
    const auto step = failure.stage == core::http::Failure::Stage::head ? FetchStep::request : FetchStep::read;
    return std::unexpected(FetchFailure{step, std::move(failure.text)});
  }
  return fetched;
}

// How a routine words the ways a fetch fails.
struct FetchTexts {
  std::string_view request;
  std::string_view status;
  std::string_view read;
  std::string_view size{};  // only where the fetch has a size limit
};
constexpr FetchTexts page_texts{"Failed to download media: ", "Media download failed: HTTP ",
                                "Failed to read downloaded media: ", "Media download failed: "};
// A clip streams to the disk, so its fetch has no size limit.
constexpr FetchTexts timeline_texts{.request = "Failed to download timeline media: ",
                                    .status = "Timeline media download failed: HTTP ",
                                    .read = "Failed to read timeline media: "};

std::unexpected<std::string> worded(const FetchFailure& failure, const FetchTexts& texts) {
  const std::string_view prefix = failure.step == FetchStep::request  ? texts.request
                                  : failure.step == FetchStep::status ? texts.status
                                  : failure.step == FetchStep::size   ? texts.size
                                                                      : texts.read;
  return std::unexpected(std::string(prefix) + failure.text);
}

// The page-started downloads check the scheme on the text as typed: exactly
// these lower-case prefixes.
bool has_web_scheme(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

// The request for a URL as typed: escaped where it cannot stand as it is; a
// text the parser refuses is sent as it is and fails as a transfer.
core::http::Request plain_request(std::string_view url, std::stop_token stop, const core::http::ClientOptions& client) {
  core::http::Request request;
  static_cast<core::http::ClientOptions&>(request) = client;
  auto parsed = core::http::parse_url(url);
  request.url = parsed ? std::move(parsed->text) : std::string(url);
  request.stop = std::move(stop);
  return request;
}

// The URL path's last segment as written, or "output-media".
std::string name_from_url(std::string_view url) {
  const auto path = core::url_path(url);
  if (path) {
    const std::string_view segment = std::string_view(*path).substr(path->rfind('/') + 1);
    if (!core::trim_text(segment).empty()) return std::string(segment);
  }
  return "output-media";
}

// "remote-0007-Shot": the clip name made safe, its trailing dots gone.
std::string timeline_file_stem(unsigned sequence, std::string_view clip_name) {
  std::string stem = projects::safe_import_file_name(clip_name);
  while (!stem.empty() && stem.back() == '.') stem.pop_back();
  stem = std::string(core::trim_text(stem));
  char number[16];
  std::snprintf(number, sizeof number, "%04u", sequence);
  return "remote-" + std::string(number) + "-" + stem;
}

std::unexpected<std::string> cache_failure(const std::filesystem::path& target, int error) {
  return std::unexpected("Failed to cache timeline media '" + core::display_text(target.native()) +
                         "': " + core::os_error_text(error));
}

}  // namespace

CommandResult<outputs::OutputFileBytes> download_url_bytes(std::string_view url, std::stop_token stop,
                                                           const PageDownloadLimits& limits) {
  const std::string_view trimmed = core::trim_text(url);
  if (!has_web_scheme(trimmed)) return std::unexpected("Only HTTP or HTTPS media URLs can be downloaded.");
  auto fetched = fetch(plain_request(trimmed, std::move(stop), limits.client), {}, nullptr, limits.max_bytes);
  if (!fetched) return worded(fetched.error(), page_texts);
  outputs::OutputFileBytes reply;
  reply.name = name_from_url(trimmed);
  reply.content_type = fetched->content_type.value_or("application/octet-stream");
  reply.size_bytes = fetched->body.size();
  reply.bytes = std::move(fetched->body);
  return reply;
}

CommandResult<void> download_url_to_file(std::string_view url, std::string_view target_path, std::stop_token stop,
                                         const core::http::ClientOptions& client) {
  ZUVI_TRY(destination, projects::validate_output_path(target_path, false));
  const std::string_view trimmed = core::trim_text(url);
  if (!has_web_scheme(trimmed)) return std::unexpected("Only HTTP or HTTPS media URLs can be saved.");

  if (const auto parent = projects::parent_path(*destination)) {
    if (auto made = platform::make_directories(*parent); !made) {
      return std::unexpected("Failed to create '" + core::display_text(*parent) + "': " +
                             core::os_error_text(made.error()));
    }
  }
  // The body goes straight into a staged file beside the destination, which
  // replaces the destination only once it is complete: a write that fails
  // part way (a full disk) leaves the file that was there whole. The user
  // chose the destination: a link there is written through to its file.
  // A stop (the page that asked ended) that comes once the body is in
  // still keeps the file out, unless the file has taken its name before the
  // stop's request returned.
  std::optional<FetchFailure> fetch_failure;
  core::StopGate gate(stop);
  const file_helpers::AtomicWriteOptions users_own{.final_link = file_helpers::final_link_for_chosen_path(*destination),
                                                   .placement_gate = &gate};
  auto written = file_helpers::write_file_atomically_with(*destination, [&](int fd) -> std::expected<std::uint64_t, int> {
    std::uint64_t received = 0;
    int write_error = 0;
    auto fetched = fetch(plain_request(trimmed, stop, client), file_sink(fd, received), &write_error);
    if (write_error != 0) return std::unexpected(write_error);
    if (!fetched) {
      fetch_failure = std::move(fetched.error());
      return std::unexpected(ECANCELED);
    }
    return received;
  }, users_own);
  if (fetch_failure) return worded(*fetch_failure, page_texts);
  if (!written && written.error() == ECANCELED && stop.stop_requested()) {
    return worded(FetchFailure{FetchStep::read, std::string(core::http::stopped_text)}, page_texts);
  }
  if (!written) {
    return std::unexpected("Failed to write '" + core::display_text(*destination) + "': " +
                           core::os_error_text(written.error()));
  }
  return {};
}

CommandResult<std::optional<std::string>> download_timeline_media(const TimelineMediaRequest& request) {
  std::optional<std::string_view> url;
  if (request.asset.url && !core::trim_text(*request.asset.url).empty()) url = core::trim_text(*request.asset.url);

  const std::optional<std::string>& candidate =
      request.asset.project_path ? request.asset.project_path : request.asset.path;
  if (candidate && !core::trim_text(*candidate).empty()) {
    static const projects::WorkflowFileRoots no_roots;
    const auto& roots = request.roots != nullptr ? *request.roots : no_roots;
    auto resolved = projects::resolve_workflow_media_path(roots, request.workflow_path, *candidate);
    if (resolved) return std::optional<std::string>(std::move(*resolved));
    if (!url) return std::unexpected(std::move(resolved.error()));
  }
  if (!url) return std::optional<std::string>();

  auto parsed = core::http::parse_url(*url);
  if (!parsed) return std::unexpected("Invalid media URL: " + parsed.error());
  if (parsed->scheme != "http" && parsed->scheme != "https") {
    return std::unexpected("Only HTTP or HTTPS timeline media URLs can be downloaded.");
  }
  core::http::Request get;
  static_cast<core::http::ClientOptions&>(get) = request.client;
  get.url = parsed->text;
  get.abort = request.abort;

  // The clip streams into a staged file in the work folder, which takes the
  // first free candidate of its name only once complete: a clip is never
  // held whole in memory, and a failed one leaves no file behind.
  const std::filesystem::path folder = request.work_folder;
  const std::string stem = timeline_file_stem(request.sequence, request.name);
  auto part = platform::StagingFile::create(folder, stem);
  if (!part) return cache_failure(projects::unique_destination_path(folder, stem), part.error());
  std::uint64_t received = 0;
  int write_error = 0;
  auto fetched = fetch(get, file_sink(part->fd(), received), &write_error);
  const auto name = [&](const std::optional<std::string>& content_type) {
    return stem + "." + outputs::extension_for_clip_media(parsed->text, content_type, request.kind);
  };
  if (write_error != 0) {
    return cache_failure(projects::unique_destination_path(folder, name(std::nullopt)), write_error);
  }
  if (!fetched) return worded(fetched.error(), timeline_texts);
  if (received == 0) return std::unexpected("Downloaded timeline media is empty.");

  const std::string file_name = name(fetched->content_type);
  auto placed = projects::place_under_free_name(folder, file_name, projects::NameStyle::file,
                                                [&](const std::filesystem::path& candidate) {
                                                  return part->place(candidate, false);
                                                });
  if (!placed) return cache_failure(placed.error().path, placed.error().error);
  return std::optional<std::string>(placed->native());
}

}  // namespace zuvi::output_download
