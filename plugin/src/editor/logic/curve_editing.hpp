#pragma once

#include <cstddef>
#include <cstdint>

#include "sorto/performance.hpp"

namespace sorto::editor {

// Point edits of a controller curve that keep its positions strictly increasing, the first at
// 0, the last at CURVE_END and at least two points.

// The positions point `index` may take without reaching a neighbour; the first and the last
// point are bounded by the curve's ends instead of a neighbour.
struct PositionBounds {
  int low;
  int high;
};
PositionBounds position_bounds(const ControllerCurve& curve, std::size_t index);

// Only the points between the ends can be moved or removed.
bool is_inner_point(const ControllerCurve& curve, std::size_t index);

// Moves an inner point to `position`, held inside its bounds.
void move_point(ControllerCurve& curve, std::size_t index, int position);

// A position drag value shows percent of the timeline (position / 10); the shown value back
// in thousandths, rounded to the nearest whole number.
float shown_position(int position);
int stored_position(float shown);

bool can_add_point(const ControllerCurve& curve);
// Splits the widest gap between neighbours (the last of equal gaps) at its middle with a point
// on the existing curve, so the sound does not change until it is moved. False when the curve is
// full or its widest gap has no whole position inside.
bool add_point_in_largest_gap(ControllerCurve& curve);

}  // namespace sorto::editor
