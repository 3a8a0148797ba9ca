#pragma once

#include <expected>
#include <string>

namespace zuvi {

// Every failing command answers with one string: a sentence for people or a
// machine code such as "ffmpeg:missing". It never travels as an exception.
using CommandError = std::string;

template <class T>
using CommandResult = std::expected<T, CommandError>;

}  // namespace zuvi
