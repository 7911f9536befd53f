#include "editor/panels.hpp"

namespace sorto::editor {

void draw_session_controls(Frame&) {}

}  // namespace sorto::editor
