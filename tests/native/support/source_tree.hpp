#pragma once

#include <filesystem>

namespace zuvi::test {

// Where the tests were built from: fixtures, golden files, package.json. The
// paths live in one generated file of the build folder, not in the test
// units, so those units compile to the same objects in every checkout and
// the compiler cache serves them to all.
std::filesystem::path source_dir();
// The front-end build the executable embeds (empty in a build without it).
std::filesystem::path dist_dir();

}  // namespace zuvi::test
