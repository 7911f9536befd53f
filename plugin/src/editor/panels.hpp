#pragma once

#include <string>

#include "editor/frame.hpp"

namespace sorto::editor {

// Fixed sizes of the window layout, in points.
inline constexpr float TOP_BAR_HEIGHT = 40;
inline constexpr float STATUS_BAR_HEIGHT = 28;
inline constexpr float LEFT_PANEL_WIDTH = 214;
inline constexpr float RIGHT_PANEL_WIDTH = 296;
inline constexpr float BOTTOM_PANEL_HEIGHT = 214;

// One function per panel, each drawing into the current toolkit window.
void draw_header(Frame& frame);
void draw_status_line(Frame& frame);
void draw_left_panel(Frame& frame);
void draw_inspector(Frame& frame);
void draw_bottom_panel(Frame& frame);
void draw_central_area(Frame& frame);
void draw_block_inspector(Frame& frame, std::size_t index);

// "{} blocks · {}/{} bars · {} · {} BPM" at the right of the status line.
std::string status_summary(const Current& session);

}  // namespace sorto::editor
