#pragma once

// Fractional numbers as FFmpeg reads them in arguments and filter graphs.
// The window toolkit sets the user's locale, under which printf-style
// formatting (std::to_string of a double included) would write "1,500000";
// this never depends on the locale. Whole numbers need no helper:
// std::to_string never groups or localises their digits.

#include <string>

namespace zuvi::timeline {

// Fixed notation with exactly `decimals` digits after a '.' ("1.500000").
std::string fixed_text(double value, int decimals);

}  // namespace zuvi::timeline
