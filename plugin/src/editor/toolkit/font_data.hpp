#pragma once

#include <cstddef>
#include <span>

namespace sorto::editor {

// The editor's font (DejaVu Sans), built into the module so that no font file is read at run time.
std::span<const unsigned char> font_file();

}  // namespace sorto::editor
