#include "timeline/ffmpeg_text.hpp"

#include <array>
#include <charconv>

namespace zuvi::timeline {

std::string fixed_text(double value, int decimals) {
  // The largest double in fixed notation has 309 digits before the point.
  std::array<char, 400> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  return {buffer.data(), result.ptr};
}

}  // namespace zuvi::timeline
