#pragma once

// The window shell's updater: the update check the page asks for, the
// window's resource table where an offered update waits for the install
// command, and the install operation that starts a verified installer.
// Nothing here knows GTK; the window shell wires it in.

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/app_context.hpp"
#include "app_update/update_resource.hpp"
#include "core/http_client.hpp"
#include "shell/invoke.hpp"

namespace zuvi::host {

// What a window's resource table can hold; the page names entries by number.
struct Resource {
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  // Answers the new entry's number; numbers are never reused.
  std::uint32_t add(std::shared_ptr<const Resource> resource);
  [[nodiscard]] std::shared_ptr<const Resource> get(std::uint32_t rid) const;
  void remove(std::uint32_t rid);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<const Resource>> entries_;
  std::uint32_t next_rid_ = 1;
};

// Order of semantic versions ("MAJOR.MINOR.PATCH", an optional pre-release
// after '-', build metadata after '+' ignored); none when `a` or `b` is not
// one.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b);

class Updater {
 public:
  // `local_data` answers the folder the installer is written below.
  // `exit_after_reply` is called once an installer has started: the
  // application is to end as soon as the install command has answered.
  Updater(app_config::UpdaterSettings settings, std::string current_version,
          std::function<std::expected<std::filesystem::path, std::string>()> local_data,
          std::function<void()> exit_after_reply);

  struct CheckOptions {
    std::vector<core::http::Header> headers;
    // For the whole exchange.
    std::chrono::milliseconds timeout{30'000};
    std::stop_token stop;
  };
  // Asks the update endpoint; answers the page's reply: null, or the offered
  // update ({rid, available, currentVersion, version, date, body, rawJson})
  // after putting it into the resource table. Blocks: run it off the main
  // loop.
  std::expected<std::string, std::string> check(const CheckOptions& options);

  // Puts an update into the resource table; answers its number.
  std::uint32_t offer(app_update::UpdateResource update);
  [[nodiscard]] std::optional<app_update::UpdateResource> find_update(std::uint32_t rid) const;
  // The settings' key; none when it is empty.
  [[nodiscard]] std::optional<std::string> public_key() const;
  // Writes the verified package to a new private file in a new private
  // folder below the local data folder and starts it detached in the
  // settings' install mode ("--passive"). Blocks briefly (the write). A stop
  // of `stop` that comes before the start refuses it with the runtime's
  // text of a stopped job ("job was cancelled") and leaves no file; one that
  // comes while the installer is being started waits until it has started
  // (see core::StopGate): from then on the install has happened.
  std::expected<void, std::string> install(const app_update::UpdateResource& update, std::string_view bytes,
                                           std::stop_token stop = {});
  // Whether an installer has started and the application is ending.
  [[nodiscard]] bool exiting() const { return exiting_.load(); }

  // The lookup, key and install operation as the install command reaches them.
  app_update::UpdaterAccess access();

  ResourceTable& resources() { return resources_; }

 private:
  app_config::UpdaterSettings settings_;
  std::string current_version_;
  std::function<std::expected<std::filesystem::path, std::string>()> local_data_;
  std::function<void()> exit_after_reply_;
  ResourceTable resources_;
  std::atomic<bool> exiting_{false};
};

}  // namespace zuvi::host
