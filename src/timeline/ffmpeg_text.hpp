#pragma once

// Numbers as FFmpeg reads them in arguments and filter graphs. The window
// toolkit sets the user's locale, under which printf-style formatting would
// write "1,500000"; these never depend on the locale.

#include <cstdint>
#include <string>

namespace zuvi::timeline {

// Plain decimal digits.
std::string integer_text(std::uint64_t value);

// Fixed notation with exactly `decimals` digits after a '.' ("1.500000").
std::string fixed_text(double value, int decimals);

}  // namespace zuvi::timeline
