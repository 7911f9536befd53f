#pragma once

#include <string>

#include "frame.hpp"

namespace sorto::editor {

// Fixed sizes of the window layout, in points.
inline constexpr float TOP_BAR_HEIGHT = 40;  // one row; a narrow window gives it a second
inline constexpr float STATUS_BAR_HEIGHT = 28;
inline constexpr float LEFT_PANEL_WIDTH = 214;
inline constexpr float RIGHT_PANEL_WIDTH = 296;
inline constexpr float BOTTOM_PANEL_HEIGHT = 214;

// The top bar's height in a window `window_width` points wide: the transport takes a second row
// when one row cannot hold the whole header.
float top_bar_height(const Frame& frame, float window_width);

// One function per panel, each drawing into the current toolkit window.
void draw_header(Frame& frame);
void draw_status_line(Frame& frame);
void draw_left_panel(Frame& frame);
void draw_inspector(Frame& frame);
void draw_bottom_panel(Frame& frame);
void draw_central_area(Frame& frame);
void draw_block_inspector(Frame& frame, std::size_t index);

// The session block at the bottom of the left side panel; it comes with the file operations.
void draw_session_block(Frame& frame);
// The height the session block needs, more while its "File paths" section is open.
float session_block_height(const Frame& frame);

// The window that picks the track of a pending import, drawn after the commit.
void draw_track_chooser(SessionLink& link, EditorState& state);

// The key, scale, meter and tempo controls of the header, and the width they take.
void draw_session_controls(Frame& frame);
float session_controls_width();
// The contents of the bottom panel's tabs.
void draw_generation_tab(Frame& frame);
void draw_harmony_tab(Frame& frame);
void draw_sound_roles_tab(Frame& frame);

// "{} blocks · {}/{} bars · {} · {} BPM" at the right of the status line, with the tempo that
// plays (tempo_shown).
std::string status_summary(const Current& session, double tempo);
// The tempo playback follows: the host's while the session follows it and the host reports one.
double tempo_shown(const Frame& frame);

}  // namespace sorto::editor
