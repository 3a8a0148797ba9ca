#include "app_update/studio_update.hpp"

#include <atomic>
#include <utility>
#include <vector>

#include "app_update/download_cache.hpp"
#include "app_update/resumable_download.hpp"
#include "app_update/update_signature.hpp"
#include "core/json_writer.hpp"
#include "core/propagate.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"

namespace zuvi::app_update {

namespace {

// The check's headers go along, less those the downloader sets itself, and
// the package is asked for as bytes.
std::vector<core::http::Header> download_headers(const std::vector<core::http::Header>& check_headers) {
  std::vector<core::http::Header> headers;
  for (const auto& header : check_headers) {
    const bool dropped = core::equals_ignoring_ascii_case(header.name, "Range") ||
                         core::equals_ignoring_ascii_case(header.name, "If-Range") ||
                         core::equals_ignoring_ascii_case(header.name, "Accept-Encoding") ||
                         core::equals_ignoring_ascii_case(header.name, "Accept");
    if (!dropped) headers.push_back(header);
  }
  headers.push_back({"Accept", "application/octet-stream"});
  return headers;
}

std::expected<core::http::ClientOptions, std::string> client_for(const UpdateResource& update) {
  core::http::ClientOptions options = download_client_options();
  if (update.no_proxy) {
    options.proxy = core::http::Proxy::direct();
  } else if (update.proxy) {
    auto proxy = core::http::parse_url(*update.proxy);
    if (!proxy) return std::unexpected("Update download failed: " + proxy.error());
    options.proxy = core::http::Proxy::through(proxy->text);
  }
  return options;
}

#ifdef ZUVI_TEST_HOOKS
std::atomic<void (*)()> verification_observer{nullptr};
#endif

}  // namespace

#ifdef ZUVI_TEST_HOOKS
void set_verification_observer(void (*observer)()) { verification_observer = observer; }
#endif

std::string serialize_studio_update_event(const StudioUpdateEvent& event) {
  core::JsonWriter out;
  out.begin_object();
  if (event.kind == StudioUpdateEvent::Kind::installing) {
    out.member("event", "installing");
  } else {
    out.member("event", "progress").member("receivedBytes", event.received_bytes).key("totalBytes");
    if (event.total_bytes) {
      out.unsigned_integer(*event.total_bytes);
    } else {
      out.null();
    }
  }
  return out.end_object().take();
}

std::string update_cache_identity(std::string_view version, std::string_view signature) {
  std::string text(version);
  text += '\n';
  text += core::trim_text(signature);
  return core::sha256_hex(text);
}

std::filesystem::path update_cache_folder(const std::filesystem::path& local_data) {
  return local_data / "studio-updates";
}

std::expected<void, std::string> install_studio_update(const StudioUpdateInstall& request) {
  const UpdateResource& update = request.update;
  if (!request.public_key || request.public_key->empty()) return std::unexpected(std::string(kNoVerifyingKeyText));
  auto local_data = request.local_data_folder();
  if (!local_data) return std::unexpected(std::string(kUnknownPathText));
  const DownloadCachePaths paths = download_cache_paths(update_cache_folder(*local_data));

  // Held until the answer, the installer's start included.
  ZUVI_TRY(lock, acquire_download_lock(paths.folder));

  ZUVI_TRY(client, client_for(update));

  ResumableDownload download;
  download.paths = paths;
  download.identity = update_cache_identity(update.version, update.signature);
  download.client = *client;
  download.url = update.url;
  download.headers = download_headers(update.headers);
  download.on_progress = [&request](std::uint64_t received, std::optional<std::uint64_t> total) {
    request.send_event(StudioUpdateEvent{StudioUpdateEvent::Kind::progress, received, total});
  };
  download.stop = request.stop;
  if (auto done = download_resumable(download); !done) return std::unexpected(std::move(done.error().text));

  auto verified = request.run_job([&] {
#ifdef ZUVI_TEST_HOOKS
    if (auto* observer = verification_observer.load()) observer();
#endif
    return verify_update_package(paths.part_path, *request.public_key, update.signature);
  });
  // A lost check leaves the files: nothing was decided about them.
  if (!verified) return std::unexpected(std::move(verified.error()));
  // A package that failed the check is never used again.
  if (!*verified) {
    ZUVI_CHECK(remove_cache_files(paths));
    return std::unexpected(std::move(verified->error()));
  }

  // A good package stays in the cache until an installer has started from
  // it: a stop that comes during the check or the install step before the
  // start (the page that asked ended) refuses the install as cancelled, and
  // an installer that could not be written or started (a full disk) refuses
  // it with its reason. Either way the next install of this update checks
  // the stored package again instead of fetching it anew.
  if (!request.stop.stop_requested()) {
    request.send_event(StudioUpdateEvent{StudioUpdateEvent::Kind::installing, 0, std::nullopt});
  }
  auto installed = request.run_job([&]() -> JobAnswer {
    ZUVI_TRY(started, request.install(update, std::move(**verified), request.stop));
    return std::string();
  });
  if (!installed) return std::unexpected(std::move(installed.error()));
  if (!*installed) return std::unexpected(std::move(installed->error()));
  // The installer has the package. Where the files cannot be removed, it
  // runs all the same; a later update has another identity and starts its
  // cache over.
  (void)remove_cache_files(paths);
  return {};
}

}  // namespace zuvi::app_update
