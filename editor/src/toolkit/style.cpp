/*
 * Converts the editor's packed colours into the toolkit's float colours and writes them, together
 * with the editor's spacing and corner radii, into a toolkit style. with_alpha keeps a colour's
 * BGR bytes and replaces only its opacity byte. apply_base_look starts from the dark theme, so
 * every entry it does not set keeps the dark theme's value.
 */
#include "toolkit/style.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace sorto::editor {
namespace {

// Unpacks one ABGR word into the four 0–1 floats that the style's colour table stores.
ImVec4 color(std::uint32_t packed) { return ImGui::ColorConvertU32ToFloat4(packed); }

}  // namespace

std::uint32_t with_alpha(std::uint32_t color, float alpha) {
  // The opacity is clamped to 0–1, then rounded to a byte. For example, 0.5 gives 127.5, which
  // rounds to 128; 1.7 gives 255; -0.2 gives 0.
  const auto a = static_cast<std::uint32_t>(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f));
  // The mask keeps the blue, green and red bytes and drops the old opacity. The new byte then goes
  // into the top eight bits.
  return (color & 0x00FFFFFFu) | (a << 24);
}

void apply_base_look(ImGuiStyle& style) {
  // This must run first, because it rewrites the whole colour table and would undo any override
  // made before it.
  ImGui::StyleColorsDark(&style);
  ImVec4* colors = style.Colors;
  // Frames, buttons, headers, scrollbar grabs and tabs all share these three states, so every
  // framed control reacts alike. toggle reuses the pressed colour for its "on" state.
  const ImVec4 idle = color(rgb(35, 38, 43));
  const ImVec4 hovered = color(rgb(45, 48, 54));
  const ImVec4 pressed = color(rgb(58, 18, 34));

  colors[ImGuiCol_WindowBg] = color(PANEL_BACKGROUND);
  colors[ImGuiCol_ChildBg] = color(PANEL_BACKGROUND);
  colors[ImGuiCol_PopupBg] = color(CARD);
  colors[ImGuiCol_Border] = color(OUTLINE);
  colors[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  colors[ImGuiCol_TableRowBgAlt] = color(CARD);
  colors[ImGuiCol_FrameBg] = idle;
  colors[ImGuiCol_FrameBgHovered] = hovered;
  colors[ImGuiCol_FrameBgActive] = pressed;
  colors[ImGuiCol_Button] = idle;
  colors[ImGuiCol_ButtonHovered] = hovered;
  colors[ImGuiCol_ButtonActive] = pressed;
  colors[ImGuiCol_Header] = color(SELECTION_BACKGROUND);
  colors[ImGuiCol_HeaderHovered] = hovered;
  colors[ImGuiCol_HeaderActive] = pressed;
  colors[ImGuiCol_ScrollbarBg] = color(CANVAS);
  colors[ImGuiCol_ScrollbarGrab] = idle;
  colors[ImGuiCol_ScrollbarGrabHovered] = hovered;
  colors[ImGuiCol_ScrollbarGrabActive] = pressed;
  colors[ImGuiCol_SliderGrab] = color(OUTLINE_ACTIVE);
  colors[ImGuiCol_SliderGrabActive] = color(ACCENT);
  colors[ImGuiCol_CheckMark] = color(ACCENT);
  colors[ImGuiCol_Text] = color(TEXT_BRIGHT);
  colors[ImGuiCol_TextDisabled] = color(TEXT_DIM);
  colors[ImGuiCol_TextSelectedBg] = color(SELECTION_BACKGROUND);
  colors[ImGuiCol_Separator] = color(OUTLINE);
  colors[ImGuiCol_SeparatorHovered] = color(OUTLINE_ACTIVE);
  colors[ImGuiCol_SeparatorActive] = color(ACCENT);
  colors[ImGuiCol_Tab] = idle;
  colors[ImGuiCol_TabHovered] = hovered;
  colors[ImGuiCol_TabActive] = pressed;
  colors[ImGuiCol_NavHighlight] = color(ACCENT);
  colors[ImGuiCol_PlotLines] = color(ACCENT);
  colors[ImGuiCol_PlotHistogram] = color(ACCENT);
  // The three grip colours are fully transparent, so resize grips are never drawn.
  colors[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
  colors[ImGuiCol_ResizeGripHovered] = ImVec4(0, 0, 0, 0);
  colors[ImGuiCol_ResizeGripActive] = ImVec4(0, 0, 0, 0);

  style.WindowBorderSize = 0;
  style.PopupBorderSize = 1;
  style.ChildBorderSize = 0;
  style.FrameBorderSize = 1;
  style.WindowRounding = ROUNDING;
  style.ChildRounding = ROUNDING;
  style.FrameRounding = ROUNDING;
  style.PopupRounding = ROUNDING;
  style.GrabRounding = ROUNDING;
  style.ScrollbarRounding = ROUNDING;
  style.TabRounding = ROUNDING;
  style.ItemSpacing = ImVec2(8, 7);
  style.FramePadding = ImVec2(10, 5);
  style.WindowPadding = ImVec2(8, 8);
}

}  // namespace sorto::editor
