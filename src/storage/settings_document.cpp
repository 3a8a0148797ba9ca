/*
 * Converts between the settings text and AppSettings. Reading pulls keys one at a time from a
 * single MemberReader: `parse_app_settings` handles the outer object and passes the same reader to
 * `read_storage` for the nested one, so the position carries on through the document. After each
 * key its value must be consumed before the next key is asked for. Writing appends the members by
 * hand in a fixed order, which keeps the layout exact.
 */
#include "storage/settings_document.hpp"

#include <array>
#include <cmath>

#include "core/json_read.hpp"
#include "core/json_writer.hpp"
#include "core/propagate.hpp"

namespace zuvi::storage {

namespace {

namespace jr = core::json_read;
using jr::Json;
using jr::MemberReader;
using jr::Read;

// An explicit null and a missing member both end up as none; any other value goes through
// `read_text`, whose error is passed on.
Read<std::optional<std::string>> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  ZUVI_TRY(text, jr::read_text(value));
  return std::optional<std::string>(std::move(*text));
}

// The member whose key was just read: refused when it was met before, else
// its value is read and handed to `take`, whose refusal gets the position.
template <class Take>
Read<void> read_member(MemberReader& reader, std::string_view key, bool& seen, Take&& take) {
  // The duplicate check comes before the value is read, so the error carries the position just
  // after the repeated key.
  if (seen) return std::unexpected(reader.error_here(jr::duplicate_field(key)));
  seen = true;
  ZUVI_TRY(value, reader.value());
  if (auto taken = take(*value); !taken) return std::unexpected(reader.error_here(taken.error()));
  return {};
}

// Builds the `take` argument of `read_member`. The lambda refers to `target`, so it must not
// outlive it; here it is used up within the call it is made for. `target` is assigned only after a
// successful read.
template <class T>
auto into(T& target, Read<T> (*read)(const Json&)) {
  return [&target, read](const Json& value) -> Read<void> {
    ZUVI_TRY(read_value, read(value));
    target = std::move(*read_value);
    return {};
  };
}

// The value is dropped but still has to be read, both to move the reader to the next key and to
// refuse one that is malformed.
Read<void> skip_value(MemberReader& reader) {
  ZUVI_TRY(skipped, reader.value());
  return {};
}

Read<StorageSettings> read_storage(MemberReader& reader) {
  if (auto opened = reader.enter_object("struct StorageSettings"); !opened) return std::unexpected(opened.error());
  StorageSettings out;
  // One flag per known member; each branch below must use its own index, or two different members
  // would be refused as duplicates.
  std::array<bool, 5> seen{};
  while (true) {
    ZUVI_TRY(key, reader.next_key());
    // No key means that the object has ended; members not met keep the defaults that `out` was
    // created with.
    if (!*key) return out;
    const std::string& name = **key;
    Read<void> read;
    if (name == "defaultWorkflowDir") {
      read = read_member(reader, name, seen[0], into(out.default_workflow_dir, read_optional_text));
    } else if (name == "outputMode") {
      read = read_member(reader, name, seen[1], into(out.output_mode, jr::read_text));
    } else if (name == "cacheDir") {
      read = read_member(reader, name, seen[2], into(out.cache_dir, read_optional_text));
    } else if (name == "tempDir") {
      read = read_member(reader, name, seen[3], into(out.temp_dir, read_optional_text));
    } else if (name == "cacheLimitGb") {
      read = read_member(reader, name, seen[4], into(out.cache_limit_gb, jr::read_f64));
    } else {
      read = skip_value(reader);
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
}

void append_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    core::append_json_string(out, *text);
  } else {
    out += "null";
  }
}

}  // namespace

std::expected<AppSettings, std::string> parse_app_settings(std::string_view text) {
  MemberReader reader(text);
  if (auto opened = reader.enter_object("struct AppSettings"); !opened) return std::unexpected(opened.error());
  AppSettings out;
  bool seen_version = false;
  bool seen_storage = false;
  bool seen_ffmpeg = false;
  while (true) {
    ZUVI_TRY(key, reader.next_key());
    if (!*key) break;
    const std::string& name = **key;
    Read<void> read;
    if (name == "schemaVersion") {
      read = read_member(reader, name, seen_version, into(out.schema_version, jr::read_text));
    } else if (name == "ffmpegPath") {
      read = read_member(reader, name, seen_ffmpeg, into(out.ffmpeg_path, read_optional_text));
    } else if (name == "storage") {
      // This member is itself an object read from the same reader, so it bypasses `read_member`
      // and repeats the duplicate check. `read` stays in its default state, which counts as
      // success below.
      if (seen_storage) return std::unexpected(reader.error_here(jr::duplicate_field(name)));
      seen_storage = true;
      ZUVI_TRY(storage, read_storage(reader));
      out.storage = std::move(*storage);
    } else {
      read = skip_value(reader);
    }
    if (!read) return std::unexpected(std::move(read.error()));
  }
  // The loop ends at the closing brace; this call refuses whatever follows it.
  if (auto finished = reader.finish(); !finished) return std::unexpected(finished.error());
  return out;
}

std::expected<std::string, std::string> serialize_app_settings(const AppSettings& settings) {
  const StorageSettings& storage = settings.storage;
  // Checked before any text is built, so a failure never yields a partial document.
  if (!std::isfinite(storage.cache_limit_gb)) {
    return std::unexpected(std::string("cacheLimitGb is not a finite number"));
  }
  std::string out = "{\n  \"schemaVersion\": ";
  core::append_json_string(out, settings.schema_version);
  out += ",\n  \"storage\": {\n    \"defaultWorkflowDir\": ";
  append_optional_text(out, storage.default_workflow_dir);
  out += ",\n    \"outputMode\": ";
  core::append_json_string(out, storage.output_mode);
  out += ",\n    \"cacheDir\": ";
  append_optional_text(out, storage.cache_dir);
  out += ",\n    \"tempDir\": ";
  append_optional_text(out, storage.temp_dir);
  out += ",\n    \"cacheLimitGb\": ";
  out += core::float_text(storage.cache_limit_gb);
  out += "\n  }";
  // Unlike the optional folders, which are written as null, an unset path leaves its member out.
  // The comma is written together with the member, so the object stays valid either way.
  if (settings.ffmpeg_path) {
    out += ",\n  \"ffmpegPath\": ";
    core::append_json_string(out, *settings.ffmpeg_path);
  }
  out += "\n}";
  return out;
}

}  // namespace zuvi::storage
