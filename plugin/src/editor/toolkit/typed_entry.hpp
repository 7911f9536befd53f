#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorto::editor {

// Typing a value into a drag value or a slider. Control+click, a double-click or Tab turns the
// toolkit's drag value into a text field for one frame; from the next frame on, this field takes
// its place, accepts every character (note names too) and hands the text over once, when typing
// ends with Enter or a click elsewhere. Escape ends it without a value.

// Call before drawing the drag value `label` (its id in the current id stack). While it is
// typed into, draws the text field in its place and sets `typing`: the drag value is then not
// drawn. Returns the text typing ended with in this frame, when it differs from what the
// field showed at the start.
std::optional<std::string> typed_text(const char* label, float width, bool& typing);

// Call right after drawing the drag value: when this frame turned it into a text field, typing
// starts, and the value the drag value reports this frame is no edit. True then.
bool typing_started(const char* label);

// Reports to the frame that a typed entry ended, and the field's message when its text was no
// value of the field.
void typing_ended(std::optional<std::string_view> unreadable);

}  // namespace sorto::editor
