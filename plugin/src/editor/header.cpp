#include <imgui.h>

#include <algorithm>

#include "editor/drag_out.hpp"
#include "editor/panels.hpp"
#include "editor/widgets.hpp"
#include "sorto/render.hpp"

namespace sorto::editor {
namespace {

constexpr float PLAY_MIN_WIDTH = 64;
constexpr std::string_view PLAY_TOOLTIP = "Play the storyboard (Space).";
constexpr std::string_view EXPORT_LABEL = "Export MIDI\u2026";

// Play, Loop, Undo, Redo, "Export MIDI…" and the drag handle at the right end of the header.
void draw_transport(Frame& frame, float top) {
  EditorState& state = frame.state;
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool has_blocks = !frame.work.blocks.empty();
  const std::string_view play_label = frame.playing ? "Stop" : "Play";
  const float widths = std::max(PLAY_MIN_WIDTH, button_width(play_label)) + button_width("Loop") +
                       button_width("Undo") + button_width("Redo") + button_width(EXPORT_LABEL) +
                       drag_handle_width() + 5 * style.ItemSpacing.x;
  ImGui::SameLine();
  ImGui::SetCursorPos(
      ImVec2(std::max(ImGui::GetWindowContentRegionMax().x - widths, ImGui::GetCursorPosX()), top));

  const bool play_enabled = frame.playing || has_blocks;
  const std::optional<std::uint32_t> play_fill =
      frame.playing ? std::nullopt : std::optional<std::uint32_t>(ACCENT);
  if (button(play_label, play_enabled, play_fill, PLAY_MIN_WIDTH)) frame.requests.play_toggle = true;
  item_tooltip(PLAY_TOOLTIP);
  ImGui::SameLine();
  if (toggle("Loop", frame.work.looping)) frame.work.looping = !frame.work.looping;
  ImGui::SameLine();
  if (button("Undo", !state.undo.empty())) frame.requests.history = HistoryRequest::Undo;
  ImGui::SameLine();
  if (button("Redo", !state.redo.empty())) frame.requests.history = HistoryRequest::Redo;
  ImGui::SameLine();
  if (button(EXPORT_LABEL, has_blocks)) frame.requests.export_story = ExportRequest{};
  item_tooltip("Write the whole storyboard as a MIDI file to drag into the playlist.");
  ImGui::SameLine();
  drag_handle(has_blocks);
  if (has_blocks && drag_started(frame)) {
    const Result<Phrase> timeline = render_storyboard(frame.work);
    if (timeline) {
      offer_drag(frame, story_drag_stem(frame.work.tempo), *timeline);
    } else {
      state.set_error(timeline.error());
    }
  }
  item_tooltip("Drag the whole storyboard into the playlist as a MIDI clip.");
}

}  // namespace

void draw_header(Frame& frame) {
  const Fonts& fonts = frame.fonts;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  constexpr float MARK_HEIGHT = 24;
  ImGui::GetWindowDrawList()->AddRectFilled(origin, ImVec2(origin.x + 4, origin.y + MARK_HEIGHT), ACCENT,
                                            1.0f);
  ImGui::Dummy(ImVec2(4, MARK_HEIGHT));

  ImGui::SameLine();
  const float title_height = fonts[TextSize::Title]->FontSize * ImGui::GetIO().FontGlobalScale;
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (MARK_HEIGHT - title_height) / 2);
  text(fonts, TextSize::Title, TEXT_BRIGHT, "SORTO");

  ImGui::SameLine();
  const float subtitle_height = fonts[TextSize::Small]->FontSize * ImGui::GetIO().FontGlobalScale;
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (MARK_HEIGHT - subtitle_height) / 2 + 2);
  spaced_text(fonts, TextSize::Small, TEXT_DIM, "MOTIF STORYBOARD", SUBTITLE_SPACING);

  ImGui::SameLine(0.0f, 14.0f);
  ImGui::SetCursorPosY(ImGui::GetStyle().WindowPadding.y + (MARK_HEIGHT - ImGui::GetFrameHeight()) / 2);
  draw_session_controls(frame);
  draw_transport(frame, ImGui::GetStyle().WindowPadding.y + (MARK_HEIGHT - ImGui::GetFrameHeight()) / 2);
}

}  // namespace sorto::editor
