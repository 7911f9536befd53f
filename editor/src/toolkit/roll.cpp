/*
 * Draws piano rolls on the current window's draw list: a framed canvas with time on x and pitch on
 * y, tinted span bands, an octave and bar grid, a bar-number ruler, block seams, note rectangles
 * and a playhead. It returns the inner area and each note's box so that callers can hit-test
 * clicks. roll_view builds a view whose pitch rows come from pad_range, and roll_area reserves a
 * click area at the cursor and draws the roll over it. A detailed view reserves a left column for
 * octave labels and a top row for the ruler. The other views keep an even small inset. The drawing
 * order puts notes above the grid and seams, and the playhead above everything.
 */
#include "toolkit/roll.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "toolkit/style.hpp"

namespace sorto::editor {
namespace {

constexpr float MIN_LABEL_GAP = 18;
constexpr float MIN_BEAT_GAP = 10;
// Room inside the frame: a detailed roll keeps a column for its octave labels and a row for its
// ruler.
constexpr float INSET = 4;
constexpr float DETAILED_INSET = 6;
constexpr float OCTAVE_LABEL_ROOM = 30;
constexpr float RULER_ROOM = 18;
constexpr float OCTAVE_LABEL_INSET = 4;  // from the frame's left edge
constexpr float SEAM_TOP_INSET = 2;      // block seams start this far below the frame's top
// Notes stay visible however small: at least this wide and high, a gap before the next one, and
// round corners only where they have room.
constexpr float NOTE_MIN_SIZE = 3;
constexpr float NOTE_GAP = 1;
constexpr float NOTE_ROUNDING = 2;
constexpr float NOTE_ROUNDING_MIN = 6;

}  // namespace

PitchRange pad_range(int lowest, int highest, int min_span) {
  const int span = highest - lowest;
  // For notes 60..64 and min_span 12: span 4, margin (12 - 4) / 2 + 1 = 5, giving 55..69. A span
  // already wider than min_span gets only the one row of margin.
  const int margin = (span <= min_span ? (min_span - span) / 2 : 0) + 1;
  // Near 0 or 127 the clamp cuts one side, so the range can end up off centre and narrower.
  return {std::max(lowest - margin, 0), std::min(highest + margin, 127)};
}

PitchRange pad_range(const std::vector<Note>& notes, int min_span) {
  // An empty phrase is padded as if it held 60 and 72; with min_span 12 that gives 59..73.
  if (notes.empty()) return pad_range(60, 72, min_span);
  const auto [low, high] = std::minmax_element(
      notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.pitch < b.pitch; });
  return pad_range(low->pitch, high->pitch, min_span);
}

RollView roll_view(const std::vector<Note>& notes, Tick length, Meter meter, int min_span) {
  RollView view;
  view.notes = notes;
  view.length = length;
  view.meter = meter;
  const PitchRange range = pad_range(view.notes, min_span);
  view.low = range.low;
  view.high = range.high;
  return view;
}

RollArea roll_area(std::string_view label, const RollView& view, float width, float height,
                   const Fonts& fonts) {
  RollArea roll;
  roll.area = click_area(label, width, height);
  roll.hits = draw_roll(view, roll.area.box, fonts);
  return roll;
}

float pixel_centre(float x) {
  const float pixels = ImGui::GetIO().DisplayFramebufferScale.x;
  // At a framebuffer scale of 2, x = 10.3 becomes floor(20.6) = 20, then 20.5 / 2 = 10.25, the
  // centre of the device pixel covering 10.0 to 10.5.
  return (std::floor(x * pixels) + 0.5f) / pixels;
}

double ticks_per_pixel(double ticks, float width) {
  const double pixels = static_cast<double>(width) * ImGui::GetIO().DisplayFramebufferScale.x;
  // A zero or negative width gives 0, the same value as a roll without a playhead.
  return pixels > 0 ? ticks / pixels : 0.0;
}

std::uint32_t ruler_step(float bar_width) {
  // The negated test also catches NaN.
  if (!(bar_width > 0)) return 1;
  std::uint32_t step = 1;
  while (static_cast<float>(step) * bar_width < MIN_LABEL_GAP && step < 1u << 20) ++step;
  return step;
}

RollHits draw_roll(const RollView& view, Box frame, const Fonts& fonts) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(ImVec2(frame.left, frame.top), ImVec2(frame.right, frame.bottom), CANVAS, ROUNDING);
  draw->AddRect(ImVec2(frame.left, frame.top), ImVec2(frame.right, frame.bottom), OUTLINE, ROUNDING, 0,
                THIN_LINE);

  RollHits hits;
  Box& inner = hits.inner;
  if (view.detailed) {
    inner = {frame.left + OCTAVE_LABEL_ROOM, frame.top + RULER_ROOM, frame.right - DETAILED_INSET,
             frame.bottom - DETAILED_INSET};
  } else {
    inner = {frame.left + INSET, frame.top + INSET, frame.right - INSET, frame.bottom - INSET};
  }
  // A length of 0 counts as 1 so that x_of never divides by zero.
  const double length = std::max<double>(view.length, 1.0);
  const auto x_of = [&](double tick) {
    return inner.left + static_cast<float>(inner.width() * tick / length);
  };
  // At least one row, even if high lies below low.
  const int rows = std::max(view.high - view.low + 1, 1);
  const float row = inner.height() / static_cast<float>(rows);
  const Tick bar = bar_ticks(view.meter);

  for (const RollSpan& span : view.spans) {
    // Selected spans get a stronger tint than the others.
    const std::uint32_t color = with_alpha(role_color(span.role), span.selected ? 0.12f : 0.04f);
    draw->AddRectFilled(ImVec2(x_of(span.start), inner.top), ImVec2(x_of(span.end), inner.bottom), color);
  }

  ImFont* small = fonts[TextSize::Small];
  ImFont* tiny = fonts[TextSize::Tiny];
  const float scale = ImGui::GetIO().FontGlobalScale;

  if (view.detailed) {
    for (int pitch = view.low; pitch <= view.high; ++pitch) {
      // Only the C rows get a line and a label. The line lies on the bottom edge of that row, and
      // the label sits just above it. Pitch 60 is labelled C4.
      if (pitch % 12 != 0) continue;
      const float y = inner.bottom - static_cast<float>(pitch - view.low) * row;
      draw->AddLine(ImVec2(inner.left, y), ImVec2(inner.right, y), GRID_BAR, HAIRLINE);
      char label[16];
      std::snprintf(label, sizeof label, "C%d", pitch / 12 - 1);
      const float size = tiny->FontSize * scale;
      draw->AddText(tiny, size, ImVec2(frame.left + OCTAVE_LABEL_INSET, y - size), TEXT_DIM, label);
    }
  }

  const Tick beat = beat_ticks(view.meter);
  // The grid advances by the shorter of beat and bar, and by at least 1 tick, so the loop always
  // moves forward. Ticks that are multiples of a bar get bar lines.
  const Tick step = std::max<Tick>(std::min(beat, bar), 1);
  // Beat lines appear only on detailed rolls where beats stand at least 10 points apart.
  const bool beat_lines = view.detailed && x_of(beat) - x_of(0) >= MIN_BEAT_GAP;
  for (std::uint64_t t = 0; static_cast<double>(t) <= length; t += step) {
    const float x = x_of(static_cast<double>(t));
    if (t % bar == 0) {
      draw->AddLine(ImVec2(x, inner.top), ImVec2(x, inner.bottom), GRID_BAR, THIN_LINE);
    } else if (beat_lines) {
      draw->AddLine(ImVec2(x, inner.top), ImVec2(x, inner.bottom), GRID_BEAT, HAIRLINE);
    }
  }

  if (view.detailed) {
    // Partial bars count: a length of 1000 ticks with 480-tick bars gives 3 bars.
    const auto bars = static_cast<std::uint32_t>((static_cast<std::uint64_t>(length) + bar - 1) / bar);
    // Only every h-th bar is labelled (1, 1 + h, ...), so that labels do not overlap on narrow
    // bars.
    const std::uint32_t h = ruler_step(x_of(bar) - x_of(0));
    const float size = small->FontSize * scale;
    for (std::uint32_t index = 0; index < bars; index += h) {
      const std::string label = std::to_string(index + 1);
      draw->AddText(small, size,
                    ImVec2(x_of(static_cast<double>(index) * bar) + RULER_INSET, frame.top + RULER_INSET),
                    TEXT_DIM, label.c_str());
    }
  }

  // Each span after the first gets a seam at its start.
  for (std::size_t i = 1; i < view.spans.size(); ++i) {
    const float x = x_of(view.spans[i].start);
    draw->AddLine(ImVec2(x, frame.top + SEAM_TOP_INSET), ImVec2(x, inner.bottom), OUTLINE, BOLD_LINE);
  }

  hits.notes.reserve(view.notes.size());
  for (std::size_t i = 0; i < view.notes.size(); ++i) {
    const Note& note = view.notes[i];
    // Pitches outside the range are clamped to the bottom or top row, so those notes stay visible.
    const int note_row = note.pitch < view.low ? 0 : std::min<int>(note.pitch, view.high) - view.low;
    const float left = x_of(note.start);
    // The gap keeps adjacent notes apart, but a note is never narrower than 3 points.
    const float right =
        std::max(x_of(static_cast<double>(note.start) + note.duration) - NOTE_GAP, left + NOTE_MIN_SIZE);
    const float bottom = inner.bottom - static_cast<float>(note_row) * row;
    const float top = bottom - std::max(row, NOTE_MIN_SIZE);
    std::uint32_t color = role_color(Role::Statement);
    // Any kind of lock shows the accent colour, which takes precedence over the colour of the
    // second voice.
    if (note.locked || note.pitch_locked || note.rhythm_locked) {
      color = ACCENT;
    } else if (assign_role(view.role_mode, view.meter, i, note.start) == 1) {
      color = SECOND_VOICE;
    }
    // Corners of 2 points cannot be seen on a note a few points across, and a full bin's
    // thumbnails hold thousands of them: those are drawn square.
    const float rounding = std::min(right - left, bottom - top) >= NOTE_ROUNDING_MIN ? NOTE_ROUNDING : 0.0f;
    draw->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), color, rounding);
    hits.notes.push_back({left, top, right, bottom});
  }

  // A negative playhead is not drawn and leaves ticks_per_pixel at 0.
  if (view.playhead && *view.playhead >= 0) {
    const float x = pixel_centre(x_of(*view.playhead));
    draw->AddLine(ImVec2(x, inner.top), ImVec2(x, inner.bottom), TEXT_BRIGHT, BOLD_LINE);
    hits.playhead_ticks_per_pixel = ticks_per_pixel(length, inner.width());
  }
  return hits;
}

}  // namespace sorto::editor
