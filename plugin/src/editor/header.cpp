/*
 * Draws the editor's header row: an accent mark, the title, an optional subtitle, the session
 * controls, and the transport at the right end. Whether the subtitle and the drag handle's full
 * label fit is decided before drawing, from where the session controls ended in the previous
 * frame, kept in ImGui's per-window state storage. The transport buttons mostly raise requests on
 * the frame instead of acting at once; Loop flips the working session directly, and the drag
 * handle renders the whole storyboard when a drag starts.
 */
#include <imgui.h>

#include <algorithm>

#include "editor/drag_out.hpp"
#include "editor/panels.hpp"
#include "editor/widgets.hpp"
#include "sorto/render.hpp"

namespace sorto::editor {
namespace {

// Floor for the Play/Stop button's width, used both when measuring and when drawing it.
constexpr float PLAY_MIN_WIDTH = 64;
constexpr std::string_view PLAY_TOOLTIP = "Play the storyboard (Space).";
constexpr std::string_view EXPORT_LABEL = "Export MIDI\u2026";

std::string_view play_text(const Frame& frame) { return frame.playing ? "Stop" : "Play"; }

// Six widgets with five gaps between them; this must list the same widgets as draw_transport or
// the right alignment and the fit test drift.
float transport_width(const Frame& frame, bool compact_handle) {
  return std::max(PLAY_MIN_WIDTH, button_width(play_text(frame))) + button_width("Loop") +
         button_width("Undo") + button_width("Redo") + button_width(EXPORT_LABEL) +
         drag_handle_width(compact_handle) + 5 * ImGui::GetStyle().ItemSpacing.x;
}

// What a narrow window leaves out so that the transport stays whole: first the subtitle, then
// the drag handle's label.
struct HeaderFit {
  bool subtitle = true;
  bool compact_handle = false;
};

// `controls_end` is where the key, scale, meter and tempo controls ended in the last frame, and
// `subtitle` how much of that the subtitle took.
HeaderFit fit_header(const Frame& frame, float controls_end, float subtitle) {
  // Both values are in window-local coordinates, the same space as the stored controls end.
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // True when a transport starting one spacing after `left` would end inside the content region.
  const auto fits = [&](float left, bool compact) {
    return left + spacing + transport_width(frame, compact) <= right;
  };
  HeaderFit fit;
  // The subtitle stays only if the row as last laid out, subtitle included, leaves room for the
  // full transport.
  fit.subtitle = fits(controls_end, false);
  const float without_subtitle = controls_end - subtitle;
  // The short handle is chosen only when dropping the subtitle is not enough. Example: right 800,
  // spacing 8, full transport 300, controls end 520, subtitle 100: 828 > 800 drops the subtitle,
  // and 420 + 8 + 300 = 728 fits, so the handle keeps its label.
  fit.compact_handle = !fit.subtitle && !fits(without_subtitle, false);
  return fit;
}

// Play, Loop, Undo, Redo, "Export MIDI…" and the drag handle at the right end of the header.
void draw_transport(Frame& frame, float top, bool compact_handle) {
  EditorState& state = frame.state;
  const bool has_blocks = !frame.work.blocks.empty();
  const std::string_view play_label = play_text(frame);
  const float widths = transport_width(frame, compact_handle);
  ImGui::SameLine();
  // Right-aligns the transport, but never left of where the previous item ended, so a too-narrow
  // window pushes it past the edge rather than over the session controls.
  ImGui::SetCursorPos(
      ImVec2(std::max(ImGui::GetWindowContentRegionMax().x - widths, ImGui::GetCursorPosX()), top));

  // Stop stays clickable while playing even with no blocks; Play needs at least one block. The
  // accent fill marks only the Play state.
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
  drag_handle(has_blocks, compact_handle);
  // The storyboard is rendered only when a drag begins, not every frame; a render failure is shown
  // as the editor's error and no drag is offered.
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
  // Per-window storage keyed by ImGui IDs, which carries the measured controls end from one frame
  // to the next.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID controls_end_key = ImGui::GetID("header controls end");
  const float subtitle_width =
      ImGui::GetStyle().ItemSpacing.x +
      spaced_text_width(fonts, TextSize::Small, "MOTIF STORYBOARD", SUBTITLE_SPACING);
  // As the row was laid out in the last frame, with the subtitle.
  const float controls_end = storage.GetFloat(controls_end_key, 0.0f);
  const HeaderFit fit = fit_header(frame, controls_end, subtitle_width);

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  constexpr float MARK_HEIGHT = 24;
  ImGui::GetWindowDrawList()->AddRectFilled(origin, ImVec2(origin.x + 4, origin.y + MARK_HEIGHT), ACCENT,
                                            1.0f);
  ImGui::Dummy(ImVec2(4, MARK_HEIGHT));

  ImGui::SameLine();
  // Font size times the global scale gives the drawn height, used to centre the title against the
  // 24-pixel mark.
  const float title_height = fonts[TextSize::Title]->FontSize * ImGui::GetIO().FontGlobalScale;
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (MARK_HEIGHT - title_height) / 2);
  text(fonts, TextSize::Title, TEXT_BRIGHT, "SORTO");

  if (fit.subtitle) {
    ImGui::SameLine();
    const float subtitle_height = fonts[TextSize::Small]->FontSize * ImGui::GetIO().FontGlobalScale;
    // Centred against the mark like the title, then moved 2 pixels lower.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (MARK_HEIGHT - subtitle_height) / 2 + 2);
    spaced_text(fonts, TextSize::Small, TEXT_DIM, "MOTIF STORYBOARD", SUBTITLE_SPACING);
  }

  ImGui::SameLine(0.0f, 14.0f);
  // Set from the window padding rather than the current cursor, since the text above shifted the
  // cursor's Y; this centres frame-height controls on the mark.
  ImGui::SetCursorPosY(ImGui::GetStyle().WindowPadding.y + (MARK_HEIGHT - ImGui::GetFrameHeight()) / 2);
  draw_session_controls(frame);
  const float end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x;
  // Stored as if the subtitle were shown, so the next frame measures the same row whatever this
  // frame chose; storing the narrower row would let a hidden subtitle fit again next frame and
  // alternate every frame.
  storage.SetFloat(controls_end_key, fit.subtitle ? end : end + subtitle_width);
  draw_transport(frame, ImGui::GetStyle().WindowPadding.y + (MARK_HEIGHT - ImGui::GetFrameHeight()) / 2,
                 fit.compact_handle);
}

}  // namespace sorto::editor
