/*
 * Defines draw_session_block as a function that takes the frame and draws nothing.
 */
#include "editor/motif_panels.hpp"

namespace sorto::editor {

void draw_session_block(Frame&) {}

}  // namespace sorto::editor
