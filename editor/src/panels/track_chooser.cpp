/*
 * Shows a window listing the tracks of a pending import as radio buttons, each with its note
 * count, and hands the chosen track to apply_pending_track when "Use track" is pressed. The title
 * differs for harmony and motif imports, but the shared "###chooser" identity makes both the same
 * window to Dear ImGui. Closing it with its close button or Escape drops the pending import and
 * sets a "Canceled." status instead.
 */
#include <imgui.h>

#include <string>

#include "logic/track_apply.hpp"
#include "panels/panels.hpp"
#include "sorto/text.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float MAX_SHARE = 0.8f;  // of the window's width and height, at most
constexpr float MIN_WIDTH = 320;

}  // namespace

void draw_track_chooser(SessionLink& link, EditorState& state) {
  // Nothing is drawn unless an import is waiting for its track to be chosen.
  if (!state.pending_import) return;
  const char* title =
      state.harmony_import ? "Choose the harmony track###chooser" : "Choose the motif track###chooser";
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The pivot of 0.5 puts the window's centre on the display's centre; ImGuiCond_Appearing applies
  // this only when the window appears, so a moved window stays where it was put.
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(MIN_WIDTH, 0),
                                      ImVec2(display.x * MAX_SHARE, display.y * MAX_SHARE));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, CARD);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, THIN_LINE);
  bool open = true;
  const bool shown = ImGui::Begin(
      title, &open,
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  // The colour and border size are read by Begin to draw the window's frame, so they are popped
  // straight after it and do not reach the track list.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  bool use = false;
  if (shown) {
    const std::vector<MidiTrack>& tracks = state.pending_import->tracks;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The widest label a radio button can hold in the largest allowed window: on a 1000-point
    // display, 800 points minus both side paddings, the button's square (one frame height) and the
    // gap after it.
    const float label_room = display.x * MAX_SHARE - 2 * style.WindowPadding.x - ImGui::GetFrameHeight() -
                             style.ItemInnerSpacing.x;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      const std::string label =
          fill("{} ({} notes)", tracks[t].name, static_cast<std::uint64_t>(tracks[t].notes.size()));
      // A name too long for the widest chooser ends in "…".
      ImGui::PushID(static_cast<int>(t));
      if (radio_button(label, state.chosen_track == t, label_room)) state.chosen_track = t;
      ImGui::PopID();
    }
    use = button("Use track");
    // Escape closes the chooser as its close button does, unless it is ending a text edit.
    if (!ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
      open = false;
    }
  }
  // End is called whether or not Begin returned true, as Dear ImGui requires.
  ImGui::End();
  // `open` turns false from the close button during Begin or from Escape above.
  if (!open) {
    state.pending_import.reset();
    state.set_status("Canceled.");
    return;
  }
  if (use) apply_pending_track(link, state, state.chosen_track);
}

}  // namespace sorto::editor
