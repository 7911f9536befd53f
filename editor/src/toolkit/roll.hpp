#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "logic/box.hpp"
#include "sorto/performance.hpp"
#include "sorto/phrase.hpp"
#include "sorto/role.hpp"
#include "toolkit/style.hpp"
#include "toolkit/widgets.hpp"

struct ImVec2;

namespace sorto::editor {

// Minimum pitch spans of the rolls.
inline constexpr int PREVIEW_MIN_SPAN = 12;
inline constexpr int THUMBNAIL_MIN_SPAN = 10;
inline constexpr int LARGE_ROLL_MIN_SPAN = 18;

struct PitchRange {
  int low = 60;
  int high = 72;
  bool operator==(const PitchRange&) const = default;
};

// The rows a roll shows for notes between `lowest` and `highest`: at least `min_span` wide,
// centred, one row of margin, kept within 0..127.
PitchRange pad_range(int lowest, int highest, int min_span);
// pad_range over a phrase's pitches; a phrase without notes shows 60..72.
PitchRange pad_range(const std::vector<Note>& notes, int min_span);

struct RollSpan {
  Tick start = 0;
  Tick end = 0;
  Role role = Role::Statement;
  bool selected = false;
};

struct RollView {
  std::vector<Note> notes;
  Tick length = 0;  // 0 counts as 1
  Meter meter{};
  int low = 60;
  int high = 72;
  bool detailed = false;
  std::vector<RollSpan> spans;
  RoleMode role_mode = RoleMode::Solo;
  std::optional<double> playhead;
};

// A view of `notes` over `length` ticks, its rows padded to at least `min_span` (pad_range).
RollView roll_view(const std::vector<Note>& notes, Tick length, Meter meter, int min_span);

struct RollHits {
  Box inner;
  std::vector<Box> notes;               // in note order
  double playhead_ticks_per_pixel = 0;  // how far the drawn playhead moves per pixel; 0 without one
};

// Draws the roll into `frame` (screen coordinates) on the current window's draw list.
RollHits draw_roll(const RollView& view, Box frame, const Fonts& fonts);

// A roll at the cursor, `width` by `height`, that takes the pointer: a click area logged under
// `label` with the roll drawn over it.
struct RollArea {
  ClickArea area;
  RollHits hits;
};
RollArea roll_area(std::string_view label, const RollView& view, float width, float height,
                   const Fonts& fonts);

// Playheads stand at the centre of the screen pixel they are in, so that a frame in which no
// playhead reached the next pixel draws the same picture and is not painted again.
float pixel_centre(float x);
// Ticks per screen pixel of a roll showing `ticks` over `width` points.
double ticks_per_pixel(double ticks, float width);

// The smallest bar step h ≥ 1 whose labels stand at least 18 points apart.
std::uint32_t ruler_step(float bar_width);

}  // namespace sorto::editor
