/*
 * Draws the harmony tab; the function takes its frame and draws nothing.
 */
#include "editor/panels.hpp"

namespace sorto::editor {

void draw_harmony_tab(Frame&) {}

}  // namespace sorto::editor
