#pragma once

// Reads a record argument from its JSON value in either form the page may
// send: an object by key (keys visited in ascending byte order), or an array
// by position. Each record names its members once in a shape; the answer is
// the record or the one message of the first fault.

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "core/json_read.hpp"
#include "core/propagate.hpp"

namespace zuvi::core::json_read {

struct Member {
  std::string_view key;
  bool required;
};

// Reads member `index` of T from a value that is not null for an optional
// member (a null optional is taken as "no value" before this is called).
template <class T>
using MemberSetter = Read<void> (*)(T& out, std::size_t index, const Json& value);

template <class T, std::size_t N>
struct StructShape {
  std::string_view type;           // "struct RenderTimelineTrack"
  std::string_view length_phrase;  // "struct RenderTimelineTrack with 4 elements"
  std::array<Member, N> members;
  MemberSetter<T> set;
};

template <class T, std::size_t N>
Read<T> read_struct(const Json& value, const StructShape<T, N>& shape) {
  T out{};
  if (value.is_object()) {
    std::array<bool, N> met{};
    // The object's keys come in ascending byte order, as a sorted map holds them.
    for (const auto& [key, member_value] : value.get_ref<const Json::object_t&>()) {
      for (std::size_t i = 0; i < N; ++i) {
        if (shape.members[i].key != key) continue;
        met[i] = true;
        if (!shape.members[i].required && member_value.is_null()) break;
        ZUVI_CHECK(shape.set(out, i, member_value));
        break;
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (shape.members[i].required && !met[i]) return std::unexpected(missing_field(shape.members[i].key));
    }
    return out;
  }
  if (is_sequence(value)) {
    const std::size_t length = sequence_size(value);
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= length) {
        if (shape.members[i].required) return std::unexpected(invalid_length(i, shape.length_phrase));
        continue;
      }
      Json scratch;
      const Json& element = sequence_element(value, i, scratch);
      if (!shape.members[i].required && element.is_null()) continue;
      ZUVI_CHECK(shape.set(out, i, element));
    }
    if (length > N) return std::unexpected(invalid_length(length, "fewer elements in array"));
    return out;
  }
  return std::unexpected(invalid_type(value, shape.type));
}

// Stores what `read()` answers in `target`, or passes its fault on.
template <class V, class F>
Read<void> assign(V& target, F&& read) {
  ZUVI_TRY(value, read());
  target = std::move(*value);
  return {};
}

}  // namespace zuvi::core::json_read
