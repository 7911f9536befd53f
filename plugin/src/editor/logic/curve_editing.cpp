/*
 * Edits single points of a controller curve while keeping its positions ordered. Each point's room
 * is bounded by its neighbours, or by 0 and CURVE_END at the ends; moves are clamped into that
 * room, and only inner points move. Adding a point splits the widest gap with a value taken from
 * the curve itself.
 */
#include "editor/logic/curve_editing.hpp"

#include <algorithm>
#include <cmath>

namespace sorto::editor {

PositionBounds position_bounds(const ControllerCurve& curve, std::size_t index) {
  const auto& points = curve.points;
  // One past the previous point keeps positions strictly increasing.
  const int low = index == 0 ? 0 : points[index - 1].position + 1;
  const int high = index + 1 >= points.size() ? int{CURVE_END} : points[index + 1].position - 1;
  return {low, high};
}

bool is_inner_point(const ControllerCurve& curve, std::size_t index) {
  return index > 0 && index + 1 < curve.points.size();
}

void move_point(ControllerCurve& curve, std::size_t index, int position) {
  if (!is_inner_point(curve, index)) return;
  const PositionBounds bounds = position_bounds(curve, index);
  // Neighbours at 40 and 41 give low 41, high 40: no free position, so the point is left alone.
  if (bounds.low > bounds.high) return;
  curve.points[index].position = static_cast<std::uint16_t>(std::clamp(position, bounds.low, bounds.high));
}

float shown_position(int position) { return static_cast<float>(position) / 10.0f; }

int stored_position(float shown) {
  const float clamped = std::clamp(shown, 0.0f, shown_position(CURVE_END));
  // A shown 12.34 becomes 123 thousandths.
  return static_cast<int>(std::lround(clamped * 10.0f));
}

bool can_add_point(const ControllerCurve& curve) {
  return curve.points.size() >= MIN_CURVE_POINTS && curve.points.size() < MAX_CURVE_POINTS;
}

bool add_point_in_largest_gap(ControllerCurve& curve) {
  if (!can_add_point(curve)) return false;
  const auto& points = curve.points;
  std::size_t widest = 0;
  int widest_gap = -1;
  for (std::size_t j = 0; j + 1 < points.size(); ++j) {
    const int gap = points[j + 1].position - points[j].position;
    // Using >= keeps the last of equal gaps.
    if (gap >= widest_gap) {
      widest = j;
      widest_gap = gap;
    }
  }
  // Points at 0 and 500 give 250; at 0 and 1 the middle is 0, no whole position inside, so nothing
  // is added.
  const int middle = (points[widest].position + points[widest + 1].position) / 2;
  if (middle <= points[widest].position) return false;
  const CurvePoint added{static_cast<std::uint16_t>(middle), curve_value_at(curve, middle)};
  curve.points.insert(curve.points.begin() + static_cast<std::ptrdiff_t>(widest) + 1, added);
  return true;
}

}  // namespace sorto::editor
