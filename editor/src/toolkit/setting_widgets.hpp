#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sorto::editor {

class WrappingRow;

// Widgets for the session's settings. Each is logged under `name`; what a box or drag value
// shows is also logged as "name: shown", so scripted input can read it back.

// A combo box `width` points wide showing `shown`, with an optional tooltip; its list offers
// `labels` in order, logged as "name/label", each with its entry of `entry_tooltips` (if any) as
// tooltip. Returns the index of the entry the user chose.
std::optional<std::size_t> choice_box(std::string_view name, std::string_view shown,
                                      std::span<const std::string_view> labels, float width,
                                      std::string_view tooltip = {},
                                      std::span<const std::string_view> entry_tooltips = {});

// Drag values that never leave [min, max]. `format` is the toolkit's printf format of the shown
// value. Control+click, a double-click or Tab lets a value be typed: it counts once, when typing
// ends with Enter or a click elsewhere, held inside the range; Escape keeps the old value, and
// so does text that is no value, which reports `unreadable` in the status line. True when the
// value changed.
bool drag_int(std::string_view name, int& value, int min, int max, float speed, const char* format,
              float width, std::string_view unreadable);
bool drag_double(std::string_view name, double& value, double min, double max, float speed,
                 const char* format, float width, std::string_view unreadable);
// Over every unsigned 64-bit value, without losing precision.
bool drag_u64(std::string_view name, std::uint64_t& value, float speed, const char* format, float width,
              std::string_view unreadable);
// A MIDI pitch shown as its note name; typed as a note name ("E5", "C♯4") or a number.
bool drag_pitch(std::string_view name, std::uint8_t& pitch, float speed, float width,
                std::string_view unreadable);

// A slider in whole steps over [min, max], clamped and typed into the same way.
bool slider_int(std::string_view name, int& value, int min, int max, const char* format, float width,
                std::string_view unreadable);

// "name" as a field label and a drag_int beside it, laid into `row` together.
bool labelled_drag_int(WrappingRow& row, std::string_view name, int& value, int min, int max, float speed,
                       const char* format, float width, std::string_view unreadable);

// A check box writing `value`; true when clicked. The second lays it into `row`.
bool check_box(std::string_view name, bool& value);
bool check_box(WrappingRow& row, std::string_view name, bool& value);

// Logs the last item's shown text as "name: shown".
void log_shown(std::string_view name, std::string_view shown);

}  // namespace sorto::editor
