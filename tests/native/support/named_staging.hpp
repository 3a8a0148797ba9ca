#pragma once

#include "platform/files.hpp"

namespace zuvi::test {

// For the object's life, staged writes go through named temporary files,
// as on a file system without O_TMPFILE: a part file that a failed write
// left behind shows in its folder's listing.
struct NamedStaging {
  NamedStaging() { platform::set_unnamed_staging_enabled(false); }
  ~NamedStaging() { platform::set_unnamed_staging_enabled(true); }
  NamedStaging(const NamedStaging&) = delete;
  NamedStaging& operator=(const NamedStaging&) = delete;
};

}  // namespace zuvi::test
