#pragma once

// Passing a failure up without writing the same two lines at every step.
// Both forms work on any std::expected whose error converts to the enclosing
// function's error type, and evaluate their expression once.
//
//   ZUVI_TRY(media, resolve_media_path(roots, path));   // media holds the value
//   ZUVI_CHECK(ensure_disk_space(folder));              // a step with no value to keep
//
// Macros rather than functions: only a statement in the caller's own body
// can return from it (std::expected has no monadic chaining in the library
// this builds with, and statement expressions are a compiler extension).

#include <expected>
#include <utility>

// Declares `var` as the std::expected that the expression answers and, when
// it holds an error, returns that error from the enclosing function. After
// the line `var` holds a value (read it as `*var` / `var->`).
#define ZUVI_TRY(var, ...)        \
  auto var = (__VA_ARGS__);       \
  if (!var) return std::unexpected(std::move(var.error()))

// Returns the error of the expression from the enclosing function when it
// holds one; its value, if any, is dropped.
#define ZUVI_CHECK(...)                                                                   \
  do {                                                                                     \
    if (auto zuvi_checked_ = (__VA_ARGS__); !zuvi_checked_) {                              \
      return std::unexpected(std::move(zuvi_checked_.error()));                           \
    }                                                                                      \
  } while (false)
