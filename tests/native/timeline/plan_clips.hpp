#pragma once

// One clip of a render plan, as the plan and render tests build them.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "timeline/render_plan.hpp"

namespace zuvi::test {

inline timeline::RenderPlanClip plan_clip(std::string kind, std::optional<std::filesystem::path> media, double start,
                                          double duration, double source_in = 0,
                                          std::optional<double> source_out = std::nullopt) {
  timeline::RenderPlanClip c;
  c.kind = std::move(kind);
  c.media_path = std::move(media);
  c.start_seconds = start;
  c.duration_seconds = duration;
  c.source_in_seconds = source_in;
  c.source_out_seconds = source_out;
  return c;
}

}  // namespace zuvi::test
