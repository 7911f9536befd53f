#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sorto/role.hpp"

namespace sorto::editor {

// The names of the dragged files as a producer sees them in the playlist.
std::string story_drag_stem(double tempo);
std::string option_drag_stem(Role role, std::size_t number);  // number from 1
std::string motif_drag_stem(std::string_view motif_name);

}  // namespace sorto::editor
