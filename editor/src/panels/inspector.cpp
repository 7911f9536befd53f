/*
 * Fills the right side panel by what is selected: when the selection resolves to a block, that
 * block's inspector is drawn; otherwise a selected motif gets the motif inspector; with neither, a
 * heading and a hint show.
 */
#include <imgui.h>

#include "logic/selection.hpp"
#include "panels/motif_panels.hpp"
#include "panels/panels.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {

void draw_inspector(Frame& frame) {
  ImGui::Dummy(ImVec2(0, PANEL_TOP_GAP));
  if (const auto index = selected_block_index(frame.state.selection, frame.work)) {
    draw_block_inspector(frame, *index);
    return;
  }
  if (const Motif* motif = selected_motif(frame.state.selection, frame.work)) {
    draw_motif_inspector(frame, *motif);
    return;
  }
  heading(frame.fonts, "INSPECTOR");
  help_text(frame.fonts, "Select a motif or a block.");
}

}  // namespace sorto::editor
