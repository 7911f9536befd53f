#pragma once

namespace sorto::editor {

// A rectangle in screen coordinates, edges included.
struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

}  // namespace sorto::editor
