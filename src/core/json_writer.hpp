#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvi::core {

// Appends compact JSON to one growing buffer, in exactly the order the caller
// writes it: replies keep a fixed key order and never pass through a
// document tree. Commas and colons are placed by the writer.
class JsonWriter {
 public:
  JsonWriter() = default;
  explicit JsonWriter(std::size_t reserve) { out_.reserve(reserve); }

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  // Valid UTF-8 is written as it is; quotes, backslashes and control
  // characters are escaped; each broken UTF-8 sequence becomes one U+FFFD
  // (core::display_text's rule) so that the text stays parseable.
  JsonWriter& string(std::string_view text);
  JsonWriter& unsigned_integer(std::uint64_t value);
  JsonWriter& integer(std::int64_t value);
  // Shortest text that reads back as the same double; `null` when not finite.
  JsonWriter& number(double value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // Bytes as an array of decimal numbers 0..255.
  JsonWriter& byte_array(std::span<const std::uint8_t> bytes);
  // A complete JSON value produced elsewhere, inserted as it is.
  JsonWriter& raw_value(std::string_view json);

  // Convenience for "key": value pairs.
  JsonWriter& member(std::string_view name, std::string_view text) { return key(name).string(text); }
  JsonWriter& member(std::string_view name, const char* text) { return key(name).string(text); }
  JsonWriter& member(std::string_view name, const std::string& text) { return key(name).string(text); }
  JsonWriter& member(std::string_view name, std::uint64_t value) { return key(name).unsigned_integer(value); }
  JsonWriter& member(std::string_view name, std::uint32_t value) { return key(name).unsigned_integer(value); }
  JsonWriter& member(std::string_view name, double value) { return key(name).number(value); }
  JsonWriter& member(std::string_view name, bool value) { return key(name).boolean(value); }
  // An absent text is written as null.
  JsonWriter& member(std::string_view name, const std::optional<std::string>& text) {
    return text ? member(name, std::string_view(*text)) : key(name).null();
  }
  // An absent text leaves the member out, for readers that tell a missing
  // key from a null one.
  JsonWriter& member_if_present(std::string_view name, const std::optional<std::string>& text) {
    return text ? member(name, std::string_view(*text)) : *this;
  }

  [[nodiscard]] const std::string& text() const { return out_; }
  [[nodiscard]] std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);

  std::string out_;
  // One entry per open container: true until its first element is written.
  std::vector<bool> first_;
  bool after_key_ = false;
};

// The shortest text that reads back as the same double, with ".0" after a
// whole number ("1.0", "2.5", "1e+21"), independent of the locale.
std::string float_text(double value);

// Writes `text` as a JSON string literal (with quotes) onto `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace zuvi::core
