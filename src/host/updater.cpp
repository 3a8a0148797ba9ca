/*
 * Asks the configured endpoint for a newer version and, when there is one, stores its details in a
 * resource table under a number that goes out with the answer. The callbacks from access() later
 * find the update by that number, supply the public key and install the package bytes. Installing
 * writes the bytes to a fresh private folder, starts the file as a detached process and then asks
 * for the exit, at most once per Updater.
 */
#include "host/updater.hpp"

#include <algorithm>
#include <charconv>
#include <compare>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/command_run.hpp"
#include "core/json_read.hpp"
#include "core/json_writer.hpp"
#include "core/os_error.hpp"
#include "core/propagate.hpp"
#include "core/stop_gate.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace zuvi::host {

// ---- the resource table -------------------------------------------------

std::uint32_t ResourceTable::add(std::shared_ptr<const Resource> resource) {
  // One lock covers both taking the number and storing the entry, so threads that add at the same
  // time get different numbers.
  std::lock_guard lock(mutex_);
  const std::uint32_t rid = next_rid_++;
  entries_.emplace(rid, std::move(resource));
  return rid;
}

// The caller gets a share in the entry, so it stays valid even if another thread removes it
// meanwhile. An unknown number gives null.
std::shared_ptr<const Resource> ResourceTable::get(std::uint32_t rid) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(rid);
  return it == entries_.end() ? nullptr : it->second;
}

void ResourceTable::remove(std::uint32_t rid) {
  std::lock_guard lock(mutex_);
  entries_.erase(rid);
}

// ---- versions -------------------------------------------------------------

namespace {

// The views in `pre_release` point into the text that was parsed, so a Version must not outlive
// it. An empty list marks a release.
struct Version {
  std::uint64_t core[3] = {0, 0, 0};
  std::vector<std::string_view> pre_release;
};

// Takes plain decimal numbers without a leading zero: "0" and "10" pass, "01" and "1a" do not. A
// number too large for 64 bits is refused rather than wrapped.
std::optional<std::uint64_t> numeric_identifier(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept, so that the callers' checks can refuse them: "1..2" gives "1", "" and
// "2", and an empty text gives one empty piece.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool is_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<Version> parse_version(std::string_view text) {
  // The part after '+' has to go first, since it may hold a dash of its own: in "1.0.0+a-b" that
  // dash would otherwise start a pre-release. It is checked for form and then plays no part in the
  // order.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (const auto part : split_dots(text.substr(plus + 1))) {
      if (!is_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  Version version;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = split_dots(text.substr(dash + 1));
    for (const auto part : version.pre_release) {
      // An identifier made of digits alone must also be a proper number, so "1.0.0-01" is refused
      // while "1.0.0-0a" is accepted.
      const bool digits = part.find_first_not_of("0123456789") == std::string_view::npos;
      if (!is_identifier(part) || (digits && !numeric_identifier(part))) return std::nullopt;
    }
    text = text.substr(0, dash);
  }
  const auto numbers = split_dots(text);
  if (numbers.size() != 3) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto value = numeric_identifier(numbers[i]);
    if (!value) return std::nullopt;
    version.core[i] = *value;
  }
  return version;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  const auto na = numeric_identifier(a);
  const auto nb = numeric_identifier(b);
  if (na && nb) return *na <=> *nb;
  if (na) return std::strong_ordering::less;  // numeric identifiers sort first
  if (nb) return std::strong_ordering::greater;
  // Texts compare character by character, so "rc10" sorts before "rc9".
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b) {
  const auto va = parse_version(a);
  const auto vb = parse_version(b);
  if (!va || !vb) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (va->core[i] != vb->core[i]) return va->core[i] <=> vb->core[i];
  }
  // A release ranks above its pre-releases.
  if (va->pre_release.empty() != vb->pre_release.empty()) {
    return va->pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // The first identifier that differs decides: "1.0.0-beta.2" is below "1.0.0-beta.10", as 2 and
  // 10 compare as numbers. When the shared ones are equal the longer list ranks higher, so
  // "1.0.0-alpha" is below "1.0.0-alpha.1".
  const std::size_t shared = std::min(va->pre_release.size(), vb->pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (const auto order = compare_identifiers(va->pre_release[i], vb->pre_release[i]); order != 0) return order;
  }
  return va->pre_release.size() <=> vb->pre_release.size();
}

// ---- the updater ------------------------------------------------------------

namespace {

// The longest answer the update endpoint may give: a description, not a package.
constexpr std::size_t kMaxAnswerBytes = 1 << 20;

// The table knows its entries only as Resource; find_update casts back to this type to reach the
// update.
struct UpdateEntry final : Resource {
  explicit UpdateEntry(app_update::UpdateResource update) : update(std::move(update)) {}
  app_update::UpdateResource update;
};

std::string check_failed(std::string_view detail) { return "Update check failed: " + std::string(detail); }

std::string invalid_answer(std::string_view detail) {
  return check_failed("the update server's answer is not a valid update description (" + std::string(detail) + ").");
}

std::expected<std::string, std::string> string_member(const nlohmann::json& answer, const char* name) {
  const auto it = answer.find(name);
  if (it == answer.end() || !it->is_string()) {
    return std::unexpected(invalid_answer("`" + std::string(name) + "` is missing or not a text"));
  }
  return it->get<std::string>();
}

}  // namespace

Updater::Updater(app_config::UpdaterSettings settings, std::string current_version,
                 std::function<std::expected<std::filesystem::path, std::string>()> local_data,
                 std::function<void()> exit_after_reply)
    : settings_(std::move(settings)),
      current_version_(std::move(current_version)),
      local_data_(std::move(local_data)),
      exit_after_reply_(std::move(exit_after_reply)) {}

// Answers with JSON text: "null" when there is nothing to offer, which covers both status 204 and
// a version that is not newer, or else an object describing the update. Failures come back as a
// message.
std::expected<std::string, std::string> Updater::check(const CheckOptions& options) {
  core::http::Request request;
  request.url = settings_.resolved_endpoint();
  request.headers = options.headers;
  request.timeout = options.timeout;
  request.stop = options.stop;
  std::string body;
  core::http::Handlers handlers;
  handlers.on_body = [&body](std::span<const char> piece) -> std::expected<void, std::string> {
    // Tested before the piece is added, so `body` stays within 1,048,576 bytes however much the
    // server sends.
    if (body.size() + piece.size() > kMaxAnswerBytes) return std::unexpected(std::string("the answer is too large"));
    body.append(piece.data(), piece.size());
    return {};
  };
  auto head = core::http::perform(request, handlers);
  if (!head) {
    if (head.error().kind == core::http::Failure::Kind::timeout) {
      return std::unexpected(
          check_failed("the update server did not answer within " + std::to_string(options.timeout.count()) + " ms."));
    }
    return std::unexpected(check_failed(head.error().text));
  }
  if (head->status == 204) return std::string("null");
  if (head->status != 200) {
    return std::unexpected(
        check_failed("the update server answered " + core::http::status_line_text(head->status) + "."));
  }

  // The strict, depth-bounded reader: the answer is written out again below
  // (rawJson), which recurses once per level, and a NUL is text, not its end.
  const auto parsed = core::json_read::parse_document(body);
  if (!parsed || !parsed->is_object()) return std::unexpected(invalid_answer("not a JSON object"));
  const nlohmann::json& answer = *parsed;
  auto version = string_member(answer, "version");
  auto notes = string_member(answer, "notes");
  auto date = string_member(answer, "pub_date");
  auto url = string_member(answer, "url");
  auto signature = string_member(answer, "signature");
  // When several members are missing or of the wrong type, the first in this order is the one
  // reported.
  for (const auto* member : {&version, &notes, &date, &url, &signature}) {
    if (!*member) return std::unexpected(member->error());
  }
  const auto parsed_url = core::http::parse_url(*url);
  if (!parsed_url || (parsed_url->scheme != "http" && parsed_url->scheme != "https")) {
    return std::unexpected(invalid_answer("`url` is not an http or https address"));
  }
  const auto order = compare_versions(*version, current_version_);
  if (!order) return std::unexpected(invalid_answer("`version` is not a semantic version"));
  // Equal counts as not newer, and build data is not compared: "1.2.0+5" is no update for "1.2.0".
  if (*order != std::strong_ordering::greater) return std::string("null");

  // Stored only once the whole answer has been accepted, so a refused one leaves no entry behind.
  // The request's headers are kept with the update.
  const std::uint32_t rid = offer({*version, *signature, *url, options.headers, std::nullopt, false});
  core::JsonWriter out;
  out.begin_object()
      .member("rid", rid)
      .member("available", true)
      .member("currentVersion", current_version_)
      .member("version", *version)
      .member("date", *date)
      .member("body", *notes)
      .key("rawJson")
      .raw_value(answer.dump())
      .end_object();
  return out.take();
}

std::uint32_t Updater::offer(app_update::UpdateResource update) {
  return resources_.add(std::make_shared<UpdateEntry>(std::move(update)));
}

// An unknown number and the number of some other kind of resource both end in a null cast and give
// nothing. The result is a copy, so it stays usable after the entry is removed.
std::optional<app_update::UpdateResource> Updater::find_update(std::uint32_t rid) const {
  const auto entry = std::dynamic_pointer_cast<const UpdateEntry>(resources_.get(rid));
  if (!entry) return std::nullopt;
  return entry->update;
}

std::optional<std::string> Updater::public_key() const {
  if (settings_.public_key.empty()) return std::nullopt;
  return settings_.public_key;
}

std::expected<void, std::string> Updater::install(const app_update::UpdateResource& /*update*/, std::string_view bytes,
                                                  std::stop_token stop) {
  ZUVI_TRY(local_data, local_data_());
  if (auto made = platform::make_directories(*local_data); !made) {
    return std::unexpected("Failed to prepare the update installer: " + core::os_error_text(made.error()));
  }
  // A folder of its own that nobody else can enter, so the file started is
  // the file written.
  auto folder = platform::make_private_folder(*local_data, "studio-installer-");
  if (!folder) return std::unexpected("Failed to prepare the update installer: " + core::os_error_text(folder.error()));
  const std::filesystem::path installer = *folder / "zuvi-studio-update";
  // The file goes before its folder, as only an empty folder is removed. Errors here are ignored,
  // so that the caller hears of the failure that led to the clean-up.
  const auto discard = [&] {
    (void)platform::remove_file(installer);
    (void)platform::remove_empty_directory(*folder);
  };
  // The mode gives the owner the right to execute the file, which the start below needs.
  if (auto written = platform::create_file_with(installer, bytes, 0700); !written) {
    discard();
    return std::unexpected("Failed to write the update installer: " + core::os_error_text(written.error()));
  }
  // The start is the step that cannot be taken back: a stop either comes
  // before it, and nothing starts, or waits for it.
  core::StopGate gate(std::move(stop));
  // There are two results, one inside the other: the outer one fails when the stop came first and
  // nothing was started, the inner one when the system could not start the process.
  auto gated = gate.run([&] { return platform::spawn_detached(installer.string(), {"--" + settings_.install_mode}); });
  if (!gated) {
    discard();
    return std::unexpected(std::string(core::job_cancelled_text));
  }
  auto& started = *gated;
  if (!started) {
    discard();
    return std::unexpected(core::os_error_text(started.error()));
  }
  // The exchange lets only the first successful install ask for the exit, even if two finish on
  // different threads. The installer's file is not discarded on this path, because the new process
  // was started from it.
  if (!exiting_.exchange(true) && exit_after_reply_) exit_after_reply_();
  return {};
}

app_update::UpdaterAccess Updater::access() {
  // The callbacks hold a bare `this`, so the Updater must outlive the returned object and its
  // copies.
  return app_update::UpdaterAccess{
      [this](std::uint32_t rid) { return find_update(rid); },
      [this] { return public_key(); },
      [this](const app_update::UpdateResource& update, std::string bytes, std::stop_token stop) {
        // `install` gets a view of `bytes`, which this callback owns until the call returns.
        return install(update, bytes, std::move(stop));
      },
  };
}

}  // namespace zuvi::host
