#include "app_update/download_cache.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <utility>

#include "file_helpers/atomic_write.hpp"
#include "core/json_writer.hpp"
#include "core/os_error.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"

namespace zuvi::app_update {
namespace {

// Reads the record as a stream of events: nlohmann's document (and our
// compact reader) keep the last of a repeated key silently, which must make
// the record unreadable instead.
class StateReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  [[nodiscard]] std::optional<DownloadState> result() const {
    if (!valid_ || !finished_ || !identity_) return std::nullopt;
    if (top_is_array_ && position_ != 3) return std::nullopt;
    return DownloadState{*identity_, total_, validator_};
  }

  bool null() override { return scalar(Value::null_value, {}, 0); }
  bool boolean(bool) override { return scalar(Value::other, {}, 0); }
  bool number_integer(number_integer_t value) override {
    // Only a negative number arrives here; the parser reads the others as unsigned.
    if (value >= 0) return scalar(Value::unsigned_value, {}, static_cast<std::uint64_t>(value));
    return scalar(Value::other, {}, 0);
  }
  bool number_unsigned(number_unsigned_t value) override { return scalar(Value::unsigned_value, {}, value); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Value::other, {}, 0); }
  bool string(string_t& value) override { return scalar(Value::string_value, value, 0); }
  bool binary(binary_t&) override { return scalar(Value::other, {}, 0); }

  bool start_object(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(true); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (name == "identity") current_ = Field::identity;
    else if (name == "total") current_ = Field::total;
    else if (name == "validator") current_ = Field::validator;
    else current_ = Field::ignored;
    if (current_ == Field::ignored) return true;
    const auto bit = 1u << static_cast<unsigned>(current_);
    if ((seen_ & bit) != 0) return fail();
    seen_ |= bit;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return fail(); }

 private:
  enum class Field : unsigned { identity, total, validator, ignored };
  enum class Value { null_value, unsigned_value, string_value, other };

  bool fail() {
    valid_ = false;
    return false;
  }

  // The field the next value at the top level goes to.
  Field target() {
    if (!top_is_array_) return current_;
    switch (position_++) {
      case 0: return Field::identity;
      case 1: return Field::total;
      case 2: return Field::validator;
      default: valid_ = false; return Field::ignored;
    }
  }

  bool scalar(Value kind, const std::string& text, std::uint64_t number) {
    if (depth_ == 0) return fail();  // a bare value is no record
    if (depth_ > 1) return true;     // inside an ignored key's value
    switch (target()) {
      case Field::identity:
        if (kind != Value::string_value) return fail();
        identity_ = text;
        return true;
      case Field::total:
        if (kind == Value::null_value) total_.reset();
        else if (kind == Value::unsigned_value) total_ = number;
        else return fail();
        return true;
      case Field::validator:
        if (kind == Value::null_value) validator_.reset();
        else if (kind == Value::string_value) validator_ = text;
        else return fail();
        return true;
      case Field::ignored: return valid_ || fail();
    }
    return true;
  }

  bool open(bool array) {
    if (depth_ == 0) {
      top_is_array_ = array;
    } else if (depth_ == 1 && target() != Field::ignored) {
      return fail();  // a known key holding an object or an array
    } else if (!valid_) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ == 0) finished_ = true;
    return true;
  }

  bool valid_ = true;
  bool finished_ = false;
  bool top_is_array_ = false;
  int depth_ = 0;
  unsigned position_ = 0;
  unsigned seen_ = 0;
  Field current_ = Field::ignored;
  std::optional<std::string> identity_;
  std::optional<std::uint64_t> total_;
  std::optional<std::string> validator_;
};

}  // namespace

std::string cache_error_text(std::string_view detail) { return "Update cache error: " + std::string(detail); }

std::string lost_cache_job_text() { return cache_error_text("background task failed"); }

DownloadCachePaths download_cache_paths(const std::filesystem::path& folder) {
  return {folder, folder / "download.part", folder / "download.json"};
}

std::expected<DownloadLock, std::string> acquire_download_lock(const std::filesystem::path& folder) {
  if (auto made = platform::make_directories(folder); !made) {
    return std::unexpected(cache_error_text(core::os_error_text(made.error())));
  }
  // A child started while the lock is held must not keep it, and a second
  // open in this process is refused just as another process is. Only a lock
  // that is held is "busy": any other failure names the lock file, which the
  // user may have to look at.
  const std::filesystem::path lock_file = folder / "download.lock";
  auto locked = platform::lock_file_exclusive(lock_file);
  if (!locked && locked.error() == EWOULDBLOCK) return std::unexpected(std::string(kLockBusyText));
  if (!locked) {
    return std::unexpected(
        cache_error_text("'" + core::display_text(lock_file.native()) + "': " + core::os_error_text(locked.error())));
  }
  return DownloadLock(std::move(*locked));
}

std::optional<DownloadState> parse_download_state(std::string_view text) {
  StateReader reader;
  const bool parsed = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
  if (!parsed) return std::nullopt;
  return reader.result();
}

std::string serialize_download_state(const DownloadState& state) {
  core::JsonWriter writer;
  writer.begin_object().member("identity", state.identity).key("total");
  if (state.total) writer.unsigned_integer(*state.total);
  else writer.null();
  writer.member("validator", state.validator).end_object();
  return writer.take();
}

std::expected<ResumePlan, std::string> load_download_state(const DownloadCachePaths& paths,
                                                           std::string_view identity) {
  const auto part = platform::link_status(paths.part_path);
  if (!part) {
    if (part.error() == ENOENT) return ResumePlan{};
    return std::unexpected(cache_error_text(core::os_error_text(part.error())));
  }
  // A link or anything but a file was never written by a download: start
  // afresh, which removes it (a resume would refuse to append through it).
  if (!S_ISREG(part->st_mode)) return ResumePlan{};
  const auto text = platform::read_regular_file(paths.state_path);
  if (!text) {
    if (text.error().not_regular) return ResumePlan{};  // never a record of ours
    if (text.error().error == ENOENT) return ResumePlan{};
    return std::unexpected(cache_error_text(core::os_error_text(text.error().error)));
  }
  const auto state = parse_download_state(*text);
  const auto part_size = static_cast<std::uint64_t>(part->st_size);
  if (!state || state->identity != identity || part_size == 0 || part_size > MAX_DOWNLOAD_BYTES) return ResumePlan{};
  if (!state->total) return ResumePlan{ResumePlan::Kind::resume_unknown_total, part_size, std::nullopt, state->validator};
  if (part_size <= *state->total && *state->total <= MAX_DOWNLOAD_BYTES) {
    return ResumePlan{ResumePlan::Kind::resume_known_total, part_size, state->total, state->validator};
  }
  return ResumePlan{};
}

std::expected<void, std::string> save_download_state(const std::filesystem::path& state_path,
                                                     const DownloadState& state) {
  if (auto written = file_helpers::write_file_atomically(state_path, serialize_download_state(state)); !written) {
    return std::unexpected(cache_error_text(core::os_error_text(written.error())));
  }
  return {};
}

std::expected<void, std::string> remove_cache_files(const DownloadCachePaths& paths) {
  for (const auto* path : {&paths.part_path, &paths.state_path}) {
    if (auto removed = platform::remove_file(*path); !removed && removed.error() != ENOENT) {
      return std::unexpected(cache_error_text(core::os_error_text(removed.error())));
    }
  }
  return {};
}

}  // namespace zuvi::app_update
