/*
 * Lays the editor window out as six fixed panels and draws each one in its own toolkit window. The
 * top bar's height comes from top_bar_height, and the other sizes come from the constants in
 * panels.hpp. Each panel takes the space the earlier ones left, so the central area gets what
 * remains once the bars, both side panels and the bottom panel are placed. Panels are drawn with
 * square corners, and hairlines are then drawn over every window where the panels meet.
 */
#include <imgui.h>

#include <algorithm>

#include "editor/panels/panels.hpp"
#include "editor/toolkit/style.hpp"

namespace sorto::editor {
namespace {

// Panels keep their vertical scroll bar: the inspector and the side panel scroll when the window
// is short.
constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
    ImGuiWindowFlags_NoFocusOnAppearing;

// A panel's top-left corner and size, in display points.
struct Rect {
  float x, y, width, height;
};

template <class Draw>
void panel(const char* id, Rect rect, ImGuiWindowFlags extra, Draw draw) {
  ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y));
  // Sizes are raised to at least 1 point, so a display smaller than the fixed panels never asks
  // for an empty window.
  ImGui::SetNextWindowSize(ImVec2(std::max(rect.width, 1.0f), std::max(rect.height, 1.0f)));
  // End is called whether or not Begin succeeded, as the toolkit needs; the panel's content is
  // drawn only when Begin reports the window as visible.
  if (ImGui::Begin(id, nullptr, PANEL_FLAGS | extra)) draw();
  ImGui::End();
}

}  // namespace

// Each panel takes its space from what the earlier ones left: top bar, status bar, left side,
// right side, bottom, and the central area in the rest.
void draw_panels(Frame& frame) {
  const ImVec2 window = ImGui::GetIO().DisplaySize;
  const float top_bar = top_bar_height(frame, window.x);
  const float middle_top = top_bar;
  // The band between the two bars, clamped at zero: an 800-point-tall display with a 40-point top
  // bar gives 800 − 40 − 28 = 732, leaving 732 − 214 = 518 for the central area.
  const float middle_height = std::max(window.y - top_bar - STATUS_BAR_HEIGHT, 0.0f);
  const float centre_left = LEFT_PANEL_WIDTH;
  // For example, a 1280-point-wide display leaves 1280 − 214 − 296 = 770 points between the side
  // panels.
  const float centre_width = std::max(window.x - LEFT_PANEL_WIDTH - RIGHT_PANEL_WIDTH, 0.0f);
  const float centre_height = std::max(middle_height - BOTTOM_PANEL_HEIGHT, 0.0f);

  // Square corners let neighbouring panels meet edge to edge; the style is popped after the last
  // panel.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  panel("top bar", {0, 0, window.x, top_bar}, ImGuiWindowFlags_NoScrollbar, [&] { draw_header(frame); });
  panel("status bar", {0, window.y - STATUS_BAR_HEIGHT, window.x, STATUS_BAR_HEIGHT},
        ImGuiWindowFlags_NoScrollbar, [&] { draw_status_line(frame); });
  panel("left panel", {0, middle_top, LEFT_PANEL_WIDTH, middle_height}, 0, [&] { draw_left_panel(frame); });
  panel("inspector", {window.x - RIGHT_PANEL_WIDTH, middle_top, RIGHT_PANEL_WIDTH, middle_height}, 0,
        [&] { draw_inspector(frame); });
  // The bottom panel sits under the central area and ends where the status bar starts.
  panel("bottom panel", {centre_left, middle_top + centre_height, centre_width, BOTTOM_PANEL_HEIGHT}, 0,
        [&] { draw_bottom_panel(frame); });
  panel("central area", {centre_left, middle_top, centre_width, centre_height}, ImGuiWindowFlags_NoScrollbar,
        [&] { draw_central_area(frame); });
  ImGui::PopStyleVar();

  // Hairlines where the panels meet.
  ImDrawList* lines = ImGui::GetForegroundDrawList();
  const float right = window.x - RIGHT_PANEL_WIDTH;
  const float bottom = window.y - STATUS_BAR_HEIGHT;
  lines->AddLine(ImVec2(0, middle_top), ImVec2(window.x, middle_top), OUTLINE);
  lines->AddLine(ImVec2(0, bottom), ImVec2(window.x, bottom), OUTLINE);
  lines->AddLine(ImVec2(centre_left, middle_top), ImVec2(centre_left, bottom), OUTLINE);
  lines->AddLine(ImVec2(right, middle_top), ImVec2(right, bottom), OUTLINE);
  // This line spans only the centre column, on the top edge of the bottom panel.
  lines->AddLine(ImVec2(centre_left, middle_top + centre_height), ImVec2(right, middle_top + centre_height),
                 OUTLINE);
}

}  // namespace sorto::editor
