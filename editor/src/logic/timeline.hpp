#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "logic/box.hpp"
#include "sorto/story.hpp"

namespace sorto::editor {

inline constexpr float TIMELINE_HEIGHT = 80;
inline constexpr float SEAM_RADIUS = 7;
inline constexpr float SEAM_REACH = 10;  // pointer distance that counts as on a seam

// Where the timeline strip puts things, for drawing and for hit testing.
struct TimelineGeometry {
  Box strip;
  float band_left = 0;
  float band_width = 0;
  double length = 1;  // ticks shown: at least one bar
  Tick bar = 3840;
  std::vector<Box> cards;     // one per block
  std::vector<float> seam_x;  // one per pair of neighbouring blocks
  float seam_y = 0;

  float x_of(double tick) const { return band_left + static_cast<float>(band_width * tick / length); }
};

TimelineGeometry timeline_geometry(const Current& session, Box strip);

// The seam within reach of the point, tested in order, or none.
std::optional<std::size_t> seam_at(const TimelineGeometry& geometry, float x, float y);
// The block whose card holds the point, or none.
std::optional<std::size_t> card_at(const TimelineGeometry& geometry, float x, float y);

// Cut → Breath → Pickup → Approach → Cut.
Join next_join(Join join);

}  // namespace sorto::editor
