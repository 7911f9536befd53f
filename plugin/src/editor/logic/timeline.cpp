/*
 * Lays out the timeline strip: a band inset from the strip, spanning the session's total bars in
 * ticks, with one card box per block and a seam position between each pair of neighbouring blocks.
 * The geometry is rebuilt from the session on each call. Seams are hit-tested by distance from a
 * point on the seam line, cards by containment.
 */
#include "editor/logic/timeline.hpp"

#include <algorithm>
#include <cmath>

namespace sorto::editor {
namespace {

constexpr float BAND_INSET_LEFT = 30;
constexpr float BAND_INSET_RIGHT = 6;
constexpr float CARD_TOP = 17;
constexpr float CARD_BOTTOM = 18;
constexpr float SEAM_FROM_BOTTOM = 9;

}  // namespace

TimelineGeometry timeline_geometry(const Current& session, Box strip) {
  TimelineGeometry g;
  g.strip = strip;
  g.bar = bar_ticks(session.settings.meter);
  // At least one bar, so an empty session still has a nonzero length.
  const std::uint64_t bars = std::max<std::uint64_t>(total_bars(session), 1);
  g.length = static_cast<double>(bars) * g.bar;
  g.band_left = strip.left + BAND_INSET_LEFT;
  // Zero rather than negative when the strip is narrower than the two insets.
  g.band_width = std::max(strip.right - BAND_INSET_RIGHT - g.band_left, 0.0f);
  g.seam_y = strip.bottom - SEAM_FROM_BOTTOM;
  for (std::size_t k = 0; k < session.blocks.size(); ++k) {
    const double start = static_cast<double>(block_start(session, k));
    const double end = start + static_cast<double>(session.blocks[k].bars) * g.bar;
    // Cards stop one pixel short of their block's start and end.
    g.cards.push_back({g.x_of(start) + 1, strip.top + CARD_TOP, g.x_of(end) - 1, strip.bottom - CARD_BOTTOM});
    // n blocks give n − 1 seams; seam k sits at the start of block k + 1.
    if (k + 1 < session.blocks.size())
      g.seam_x.push_back(g.x_of(static_cast<double>(block_start(session, k + 1))));
  }
  return g;
}

std::optional<std::size_t> seam_at(const TimelineGeometry& geometry, float x, float y) {
  for (std::size_t k = 0; k < geometry.seam_x.size(); ++k) {
    // A round reach around each seam point; the first seam in reach wins.
    if (std::hypot(x - geometry.seam_x[k], y - geometry.seam_y) <= SEAM_REACH) return k;
  }
  return std::nullopt;
}

std::optional<std::size_t> card_at(const TimelineGeometry& geometry, float x, float y) {
  for (std::size_t k = 0; k < geometry.cards.size(); ++k) {
    if (geometry.cards[k].contains(x, y)) return k;
  }
  return std::nullopt;
}

// Steps through four joins in order and wraps, 3 going back to 0.
Join next_join(Join join) { return static_cast<Join>((static_cast<int>(join) + 1) % 4); }

}  // namespace sorto::editor
