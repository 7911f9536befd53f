#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "frame.hpp"
#include "logic/drag_names.hpp"
#include "sorto/phrase.hpp"

namespace sorto::editor {

// How far the pointer moves with the button held, in points, before a press on a drag handle
// becomes a drag out of the window; a shorter move stays a click.
inline constexpr float DRAG_START_DISTANCE = 6;

inline constexpr std::string_view DRAG_LABEL = "Drag MIDI";

// A button-sized handle with a grip of dots and DRAG_LABEL; dragging starts from it.
void drag_handle(bool enabled);
float drag_handle_width();
// The grip alone, its top right corner at (right, top), for things that are dragged as a whole.
inline constexpr float GRIP_INSET = 6;
void draw_grip(float right, float top, bool bright);

// For the item just drawn: true in the frame a press on it has moved DRAG_START_DISTANCE with the
// button held. The press then stops being a click.
bool drag_started(Frame& frame);

// Builds the bytes Export writes for `timeline` with the session's sound roles, tempo, meter and
// compensation setting, and asks for the file; a failure shows in the status line.
void offer_drag(Frame& frame, std::string_view stem, const Phrase& timeline);

}  // namespace sorto::editor
