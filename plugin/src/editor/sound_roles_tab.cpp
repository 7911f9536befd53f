/*
 * Defines draw_sound_roles_tab as a function that takes the frame and draws nothing.
 */
#include "editor/panels.hpp"

namespace sorto::editor {

void draw_sound_roles_tab(Frame&) {}

}  // namespace sorto::editor
