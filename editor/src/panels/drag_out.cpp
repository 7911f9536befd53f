/*
 * Draws the "Drag MIDI" handle, a button-like item with a grip of dots, and turns a press on it
 * into a drag out of the window. The caller draws drag_handle, calls drag_started for that same
 * item in the same frame, and then passes the timeline to offer_drag. frame.state.drag_gesture
 * marks a gesture in progress, and offer_drag leaves the exported bytes in frame.requests.drag or
 * an error in the status line.
 */
#include "panels/drag_out.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <utility>

#include "sorto/text.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr int GRIP_COLUMNS = 2;
constexpr int GRIP_ROWS = 3;
constexpr float GRIP_PITCH = 4;   // between dot centres
constexpr float GRIP_DOT = 1.2f;  // radius
constexpr float GRIP_GAP = 7;     // from the grip to the label

float grip_width() { return GRIP_PITCH * (GRIP_COLUMNS - 1) + GRIP_DOT * 2; }
float grip_height() { return GRIP_PITCH * (GRIP_ROWS - 1) + GRIP_DOT * 2; }

}  // namespace

void draw_grip(float right, float top, bool bright) {
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  const ImU32 color = ImGui::GetColorU32(bright ? TEXT_BRIGHT : TEXT_DIM);
  for (int column = 0; column < GRIP_COLUMNS; ++column) {
    for (int row = 0; row < GRIP_ROWS; ++row) {
      // Dots are counted leftward from the right edge and down from the top, so (right, top) is
      // the grid's outer corner.
      const ImVec2 centre(right - GRIP_DOT - GRIP_PITCH * static_cast<float>(column),
                          top + GRIP_DOT + GRIP_PITCH * static_cast<float>(row));
      draw.AddCircleFilled(centre, GRIP_DOT, color, 8);
    }
  }
}

// A button's width with room for the grip before its label.
float drag_handle_width() { return button_width(DRAG_LABEL) + grip_width() + GRIP_GAP; }

void drag_handle(bool enabled) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const TerminatedText label(DRAG_LABEL);
  const ImVec2 text_size = ImGui::CalcTextSize(label.c_str(), label.end());
  const ImVec2 size(drag_handle_width(), ImGui::GetFrameHeight());
  // Disabling covers both the click area and the drawing, so the handle neither reacts nor looks
  // active.
  if (!enabled) ImGui::BeginDisabled();
  const ClickArea area = click_area(DRAG_LABEL, size.x, size.y);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList& draw = *ImGui::GetWindowDrawList();
  // Held takes precedence over hovered, which takes precedence over the plain colour.
  const ImGuiCol fill_color = area.held      ? ImGuiCol_ButtonActive
                              : area.hovered ? ImGuiCol_ButtonHovered
                                             : ImGuiCol_Button;
  draw.AddRectFilled(min, max, ImGui::GetColorU32(fill_color), style.FrameRounding);
  outline_last_item();
  const float centre_y = (min.y + max.y) / 2;
  const float grip_left = min.x + style.FramePadding.x;
  // The grip is centred vertically, starting at the frame padding; it brightens on hover.
  draw_grip(grip_left + grip_width(), centre_y - grip_height() / 2, area.hovered);
  const ImVec2 text_at(grip_left + grip_width() + GRIP_GAP, centre_y - text_size.y / 2);
  draw.AddText(text_at, ImGui::GetColorU32(TEXT_BRIGHT), label.c_str(), label.end());
  if (!enabled) ImGui::EndDisabled();
}

bool drag_started(Frame& frame) {
  // A drag that is already under way, or an item that is not being pressed, never starts another.
  if (frame.state.drag_gesture || !ImGui::IsItemActive()) return false;
  if (!ImGui::IsMouseDragging(ImGuiMouseButton_Left, DRAG_START_DISTANCE)) return false;
  frame.state.drag_gesture = true;
  // The button's release ends the drag, not a click on the item under it.
  ImGui::ClearActiveID();
  return true;
}

void offer_drag(Frame& frame, std::string_view stem, const Phrase& timeline) {
  const Current& work = frame.work;
  const Result<std::string> bytes =
      export_bytes(ExportStory{std::nullopt, timeline, work.performance, work.tempo, work.settings.meter});
  if (!bytes) {
    frame.state.set_error(bytes.error());
    return;
  }
  // The request carries the stem and the exported bytes; on failure no request is made.
  frame.requests.drag = DragRequest{std::string(stem), *bytes};
}

}  // namespace sorto::editor
