#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorto::editor {

// A single-line text field of `width` points on `value` that holds at most `max_scalars`
// Unicode scalar values, typed or pasted. Logged under `label`; true when the text changed.
bool text_field(std::string_view label, std::string& value, std::size_t max_scalars, float width);

// A text field across the row on a file path, showing `hint` while it is empty; logged under the
// hint.
void path_field(std::string_view hint, std::string& path);

}  // namespace sorto::editor
