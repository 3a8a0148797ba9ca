#pragma once

// Reading command arguments from JSON: a parser that keeps large byte arrays
// compact, and the readers of the plain member types with the refusal texts
// the page sees ("invalid type: null, expected a string").

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zuvi::core::json_read {

using Json = nlohmann::json;
using ReadError = std::string;
template <class T>
using Read = std::expected<T, ReadError>;

// An object member that the text gave more than once: the object (its
// address in the parsed tree, valid while that tree lives unchanged) and the
// key. The tree keeps the member's last value.
struct RepeatedMember {
  const Json::object_t* object;
  std::string key;
};

// Every reader of JSON text nests at most this many arrays and objects;
// deeper text is refused ("recursion limit exceeded at line L column C").
// Parsing never recurses, but what is done with a tree afterwards often does
// (writing it out, comparing, walking it), once per level: this one bound is
// what keeps text from outside from exhausting the stack there. A real
// document of this application nests a few dozen levels at most.
inline constexpr std::size_t kMaxDocumentDepth = 128;

// Parses JSON text (strictly; a repeated key keeps its last value and, when
// `repeated` is given, is listed there; at most kMaxDocumentDepth levels). Every
// non-empty array whose elements are all integers from 0 to 255 is held as
// one binary value instead of a node per number, so a file sent as an array
// of bytes costs one byte per byte; an array that starts with bytes and goes
// on with other values keeps those leading bytes compact too. The helpers
// below treat such values exactly like the arrays they came from.
Read<Json> parse_compact(std::string_view text, std::vector<RepeatedMember>* repeated = nullptr);

// Reads one document member by member, for readers of fixed records that
// must refuse what a tree would hide (a member given twice) and say where
// a fault stands: every message ends with " at line L column C". The open
// objects and the values read count together against kMaxDocumentDepth.
class MemberReader {
 public:
  explicit MemberReader(std::string_view text);
  ~MemberReader();
  MemberReader(const MemberReader&) = delete;
  MemberReader& operator=(const MemberReader&) = delete;

  // The next value must be an object; anything else is refused as
  // "invalid type: ..., expected <record>".
  Read<void> enter_object(std::string_view record);
  // The key of the innermost open object's next member (its colon read), or
  // none when that object closes.
  Read<std::optional<std::string>> next_key();
  // The value after the key just read, whole.
  Read<Json> value();
  // Nothing but white space may follow the document.
  Read<void> finish();
  // A message of the caller's own at the current position.
  [[nodiscard]] std::string error_here(std::string_view what) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses a document that is to be written out again or walked: the same
// strict reader with the same messages and the same depth bound, every array
// held as an array.
Read<Json> parse_document(std::string_view text);

// "null", "boolean `true`", "integer `-1`", "floating point `12.0`",
// "string \"x\"", "sequence", "map".
std::string describe(const Json& value);

std::string invalid_type(const Json& value, std::string_view expected);
// `value` is an integer; the text is "invalid value: integer `{0}`, expected {1}".
std::string invalid_value(const Json& value, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

// Arrays, including the compact byte arrays of parse_compact.
bool is_sequence(const Json& value);
std::size_t sequence_size(const Json& value);
// Element `index` of a sequence; a byte held compactly is materialised in
// `scratch`, which the result may refer to.
const Json& sequence_element(const Json& value, std::size_t index, Json& scratch);

namespace detail {
// The compactly held bytes at the start of a sequence, if any.
const Json::binary_t* leading_bytes(const Json& sequence);
}  // namespace detail

// Calls `visit(const Json&)` for each element in order while it returns true.
template <class Visit>
void for_each_element(const Json& sequence, Visit&& visit) {
  const Json::binary_t* bytes = detail::leading_bytes(sequence);
  if (bytes != nullptr) {
    for (const std::uint8_t byte : *bytes) {
      if (!visit(Json(static_cast<std::uint64_t>(byte)))) return;
    }
    if (sequence.is_binary()) return;
  }
  bool skip_prefix_slot = bytes != nullptr;
  for (const Json& element : sequence) {
    if (skip_prefix_slot) {
      skip_prefix_slot = false;
      continue;
    }
    if (!visit(element)) return;
  }
}

Read<std::string> read_text(const Json& value);
Read<double> read_f64(const Json& value);
Read<std::int32_t> read_i32(const Json& value);
Read<std::uint32_t> read_u32(const Json& value);
// Messages name the type "usize".
Read<std::uint64_t> read_u64(const Json& value);
Read<bool> read_bool(const Json& value);
// An array of integers 0..255 ("a sequence" of "u8").
Read<std::vector<std::uint8_t>> read_bytes(const Json& value);
// Any value, as compact JSON text (arrays held compactly written out as the
// arrays they came from); never refused.
Read<std::string> read_json_text(const Json& value);

// An array whose every element is read by `read_element`; the first refused
// element ends the read.
template <class T, class ReadElement>
Read<std::vector<T>> read_list(const Json& value, ReadElement&& read_element) {
  if (!is_sequence(value)) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(sequence_size(value));
  std::string failure;
  for_each_element(value, [&](const Json& element) {
    Read<T> item = read_element(element);
    if (!item) {
      failure = std::move(item.error());
      return false;
    }
    out.push_back(std::move(*item));
    return true;
  });
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return out;
}

}  // namespace zuvi::core::json_read
