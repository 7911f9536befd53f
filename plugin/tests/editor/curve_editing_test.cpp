#include "editor/logic/curve_editing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace sorto::editor {
namespace {

ControllerCurve curve_of(std::vector<CurvePoint> points) {
  return ControllerCurve{true, 1, 0, std::move(points)};
}

std::vector<int> positions(const ControllerCurve& curve) {
  std::vector<int> result;
  for (const CurvePoint& point : curve.points) result.push_back(point.position);
  return result;
}

TEST(CurveEditing, AddedPointsSplitTheLastOfTheWidestGapsOnTheCurve) {
  ControllerCurve curve = curve_of({{0, 0}, {1000, 127}});
  // Each step's new point: equal gaps go to the later one.
  const std::vector<CurvePoint> expected = {{500, 64}, {750, 96}, {250, 32}};
  for (const CurvePoint& point : expected) {
    SCOPED_TRACE(point.position);
    ASSERT_TRUE(add_point_in_largest_gap(curve));
    const auto added = std::find(curve.points.begin(), curve.points.end(), point);
    EXPECT_NE(added, curve.points.end());
  }
  EXPECT_EQ(positions(curve), (std::vector<int>{0, 250, 500, 750, 1000}));

  // The new point lies on the curve as it was, here between a peak and a trough.
  ControllerCurve arch = curve_of({{0, 0}, {500, 127}, {1000, 0}});
  ASSERT_TRUE(add_point_in_largest_gap(arch));
  EXPECT_EQ(arch.points[2], (CurvePoint{750, 64}));
}

TEST(CurveEditing, NoPointIsAddedToAFullCurveOrIntoAGapWithoutRoom) {
  ControllerCurve full = curve_of({});
  for (int p = 0; p < 15; ++p) full.points.push_back({static_cast<std::uint16_t>(p * 10), 0});
  full.points.push_back({1000, 0});
  ASSERT_EQ(full.points.size(), MAX_CURVE_POINTS);
  EXPECT_FALSE(can_add_point(full));
  EXPECT_FALSE(add_point_in_largest_gap(full));
  EXPECT_EQ(full.points.size(), MAX_CURVE_POINTS);

  // Not a valid curve, but a gap of 1 has no whole position inside it.
  ControllerCurve narrow = curve_of({{0, 0}, {1, 127}});
  EXPECT_FALSE(add_point_in_largest_gap(narrow));
  EXPECT_EQ(narrow.points.size(), 2u);
}

TEST(CurveEditing, InnerPointsMoveOnlyBetweenTheirNeighbours) {
  struct Case {
    const char* name;
    float shown;  // the drag value, in percent
    int stored;
  };
  const Case cases[] = {
      {"inside", 12.34f, 123},      {"rounded up", 45.66f, 457},    {"onto the first", 0.0f, 1},
      {"past the first", -5.0f, 1}, {"onto the last", 100.0f, 999}, {"past the last", 250.0f, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerCurve curve = curve_of({{0, 0}, {10, 50}, {1000, 127}});
    move_point(curve, 1, stored_position(c.shown));
    EXPECT_EQ(positions(curve), (std::vector<int>{0, c.stored, 1000}));
    EXPECT_EQ(curve.points[1].value, 50);
  }

  const ControllerCurve curve = curve_of({{0, 0}, {10, 50}, {1000, 127}});
  const PositionBounds middle = position_bounds(curve, 1);
  EXPECT_FLOAT_EQ(shown_position(middle.low), 0.1f);
  EXPECT_FLOAT_EQ(shown_position(middle.high), 99.9f);
  // The ends stay where they are.
  for (std::size_t end : {std::size_t{0}, std::size_t{2}}) {
    ControllerCurve moved = curve;
    EXPECT_FALSE(is_inner_point(moved, end));
    move_point(moved, end, 5);
    EXPECT_EQ(moved, curve);
  }
}

}  // namespace
}  // namespace sorto::editor
