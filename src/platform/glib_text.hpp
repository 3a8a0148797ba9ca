#pragma once

// Text GLib hands over for the caller to free, freed when its owner goes.

#include <glib.h>

#include <memory>

namespace zuvi::platform {

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GText = std::unique_ptr<gchar, GFree>;

}  // namespace zuvi::platform
