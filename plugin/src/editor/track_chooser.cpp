/*
 * Draws a centered window that lists the pending import's MIDI tracks as radio buttons, for the
 * user to pick the motif or harmony track. "Use track" applies the chosen index through
 * apply_pending_track. The close button or Escape drops the pending import and reports the cancel.
 * With no import pending, nothing is drawn.
 */
#include <imgui.h>

#include <string>

#include "editor/item_log.hpp"
#include "editor/panels.hpp"
#include "editor/track_apply.hpp"
#include "editor/widgets.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {

void draw_track_chooser(SessionLink& link, EditorState& state) {
  if (!state.pending_import) return;
  const char* title =
      state.harmony_import ? "Choose the harmony track###chooser" : "Choose the motif track###chooser";
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(320, 0), ImVec2(display.x * 0.8f, display.y * 0.8f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, CARD);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  bool open = true;
  const bool shown = ImGui::Begin(
      title, &open,
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  // These are popped right after Begin because the window takes its colour and border when it
  // begins, and nothing drawn later keeps them.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  bool use = false;
  if (shown) {
    const std::vector<MidiTrack>& tracks = state.pending_import->tracks;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const std::string label =
          fill("{} ({} notes)", tracks[t].name, static_cast<std::uint64_t>(tracks[t].notes.size()));
      // Two tracks with the same name and note count would give the same label, so each row's ID
      // includes its index.
      ImGui::PushID(static_cast<int>(t));
      if (ImGui::RadioButton(label.c_str(), state.chosen_track == t)) state.chosen_track = t;
      log_item(label);
      ImGui::PopID();
    }
    use = button("Use track");
    // Escape closes the chooser as its close button does, unless it is ending a text edit.
    if (!ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
      open = false;
    }
  }
  // End is called even when Begin returned false, as ImGui requires.
  ImGui::End();
  if (!open) {
    state.pending_import.reset();
    state.set_status("Canceled.");
    return;
  }
  if (use) apply_pending_track(link, state, state.chosen_track);
}

}  // namespace sorto::editor
