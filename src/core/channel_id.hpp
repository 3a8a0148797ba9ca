#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zuvi::core {

inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// The id of a page channel passed as "__CHANNEL__:<decimal id>"; nothing for
// any other text (no sign, no blanks, no trailing characters, no overflow).
inline std::optional<std::uint64_t> parse_channel_id(std::string_view text) {
  if (!text.starts_with(channel_prefix)) return std::nullopt;
  text.remove_prefix(channel_prefix.size());
  if (text.empty()) return std::nullopt;
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace zuvi::core
