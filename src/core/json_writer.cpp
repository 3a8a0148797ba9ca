/*
 * Builds compact JSON by appending to a single string, with no tree in between. Keys and values
 * alike first go through before_value, which places the comma from two pieces of state:
 * after_key_, set by key() and cleared by the value that follows, and the top of first_, the flag
 * of the innermost open container. Call order is not checked, so the caller must pair begin with
 * end and give each key exactly one value.
 */
#include "core/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/utf8.hpp"

namespace zuvi::core {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decimal text of the 256 byte values, built at compile time so that byte_array only copies. For
// 205 the tests on the whole value keep the inner zero: '2', then 205 / 10 % 10 = 0, then '5',
// size 3.
struct ByteTexts {
  std::array<std::array<char, 4>, 256> text{};
  std::array<unsigned char, 256> size{};
  constexpr ByteTexts() {
    for (unsigned value = 0; value < 256; ++value) {
      unsigned n = 0;
      if (value >= 100) text[value][n++] = static_cast<char>('0' + value / 100);
      if (value >= 10) text[value][n++] = static_cast<char>('0' + value / 10 % 10);
      text[value][n++] = static_cast<char>('0' + value % 10);
      size[value] = static_cast<unsigned char>(n);
    }
  }
};
constexpr ByteTexts kByteTexts{};

// Locale-independent decimal text of a 64-bit integer.
template <class Integer>
void append_decimal(std::string& out, Integer value) {
  // The longest 64-bit number takes 20 characters, so the conversion cannot run out of room and
  // its error code is not looked at.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

std::string float_text(double value) {
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // The 'n' catches "inf" and "nan", which get no ".0"; 'e' does the same for "1e+21", while "1"
  // becomes "1.0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // The condition below is evaluated before either branch, so substr already sees the length
      // the decoder stored.
      std::size_t length = 1;
      // A broken sequence becomes one replacement, as in display_text.
      out.append(decode_utf8_at(text, i, length) == invalid_utf8 ? kReplacement : text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

// A value right after its key takes no comma, because key() already placed the one before the
// pair. At top level first_ is empty and nothing is separated.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

void JsonWriter::open(char bracket) {
  // Must run before the push, while the top of first_ still belongs to the parent; the parent's
  // flag is then already cleared when this container closes.
  before_value();
  out_.push_back(bracket);
  first_.push_back(true);
}

void JsonWriter::close(char bracket) {
  if (!first_.empty()) first_.pop_back();
  out_.push_back(bracket);
}

JsonWriter& JsonWriter::begin_object() {
  open('{');
  return *this;
}
JsonWriter& JsonWriter::end_object() {
  close('}');
  return *this;
}
JsonWriter& JsonWriter::begin_array() {
  open('[');
  return *this;
}
JsonWriter& JsonWriter::end_array() {
  close(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(std::uint64_t value) {
  before_value();
  append_decimal(out_, value);
  return *this;
}

JsonWriter& JsonWriter::integer(std::int64_t value) {
  before_value();
  append_decimal(out_, value);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  before_value();
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(value)) {
    out_.append("null");
    return *this;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_.append("null");
  return *this;
}

JsonWriter& JsonWriter::byte_array(std::span<const std::uint8_t> bytes) {
  before_value();
  // At most three digits and a comma per byte, plus the two brackets.
  out_.reserve(out_.size() + bytes.size() * 4 + 2);
  out_.push_back('[');
  bool first = true;
  for (const std::uint8_t byte : bytes) {
    if (!first) out_.push_back(',');
    first = false;
    out_.append(kByteTexts.text[byte].data(), kByteTexts.size[byte]);
  }
  out_.push_back(']');
  return *this;
}

JsonWriter& JsonWriter::raw_value(std::string_view json) {
  // The text is neither checked nor escaped; it counts as one element for the commas.
  before_value();
  out_.append(json);
  return *this;
}

}  // namespace zuvi::core
