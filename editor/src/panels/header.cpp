/*
 * Lays out the top bar: an accent mark, the title, an optional subtitle, the session controls, and
 * the transport buttons at the right. fit_header chooses among three layouts from measured widths,
 * and both top_bar_height and draw_header call it with the window width, so the bar's height
 * matches what is drawn. Buttons either set fields in frame.requests or flip frame.work.looping
 * directly, and the drag handle renders the storyboard when a drag begins.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "panels/drag_out.hpp"
#include "panels/panels.hpp"
#include "sorto/render.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float PLAY_MIN_WIDTH = 64;
constexpr std::string_view PLAY_TOOLTIP = "Play the storyboard (Space).";
constexpr std::string_view EXPORT_LABEL = "Export MIDI\u2026";

std::string_view play_text(const Frame& frame) { return frame.playing ? "Stop" : "Play"; }

constexpr float MARK_WIDTH = 4;
constexpr float MARK_HEIGHT = 24;
constexpr float MARK_ROUNDING = 1;
constexpr float SUBTITLE_DROP = 2;  // the subtitle sits this much below the title's centre line
constexpr float CONTROLS_GAP = 14;  // between the title and the session controls
constexpr std::string_view SUBTITLE = "MOTIF STORYBOARD";

float transport_width(const Frame& frame) {
  // Six items and the five spacings between them; Play is at least PLAY_MIN_WIDTH wide whether it
  // reads Play or Stop.
  return std::max(PLAY_MIN_WIDTH, button_width(play_text(frame))) + button_width("Loop") +
         button_width("Undo") + button_width("Redo") + button_width(EXPORT_LABEL) + drag_handle_width() +
         5 * ImGui::GetStyle().ItemSpacing.x;
}

float title_width(const Fonts& fonts) {
  ImGui::PushFont(fonts[TextSize::Title]);
  const float width = ImGui::CalcTextSize("SORTO").x;
  ImGui::PopFont();
  return MARK_WIDTH + ImGui::GetStyle().ItemSpacing.x + width;
}

float subtitle_width(const Fonts& fonts) {
  return ImGui::GetStyle().ItemSpacing.x +
         spaced_text_width(fonts, TextSize::Small, SUBTITLE, SUBTITLE_SPACING);
}

// How the header fits a window: on one row with the subtitle, on one row without it, or with
// the transport on a second row (the subtitle again where the first row has room for it).
struct HeaderFit {
  bool subtitle = true;
  bool two_rows = false;
};

HeaderFit fit_header(const Frame& frame, float window_width) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float room = window_width - 2 * style.WindowPadding.x;
  const float title = title_width(frame.fonts);
  const float subtitle = subtitle_width(frame.fonts);
  const float controls = CONTROLS_GAP + session_controls_width();
  const float transport = style.ItemSpacing.x + transport_width(frame);
  // The full single row is tried first, then the single row without the subtitle.
  if (title + subtitle + controls + transport <= room) return {true, false};
  if (title + controls + transport <= room) return {false, false};
  // Two rows; the subtitle stays when the first row still fits the title, the subtitle and the
  // session controls.
  return {title + subtitle + controls <= room, true};
}

// The top of the first row's widgets, centred on the accent mark.
float first_row_top() {
  // Centres frame-height widgets on the mark, e.g. padding 8, mark 24 and frame 20 give a top of
  // 10.
  return ImGui::GetStyle().WindowPadding.y + (MARK_HEIGHT - ImGui::GetFrameHeight()) / 2;
}

// Play, Loop, Undo, Redo, "Export MIDI…" and the drag handle at the right end of the header.
void draw_transport(Frame& frame, bool second_row) {
  EditorState& state = frame.state;
  const bool has_blocks = !frame.work.blocks.empty();
  const std::string_view play_label = play_text(frame);
  const float widths = transport_width(frame);
  const ImGuiStyle& style = ImGui::GetStyle();
  float top = first_row_top();
  if (second_row) {
    // The second row starts one item spacing below the mark.
    top = style.WindowPadding.y + MARK_HEIGHT + style.ItemSpacing.y;
  } else {
    ImGui::SameLine();
  }
  const float left = ImGui::GetCursorPosX();
  // Right-aligned, but never left of where the line already reached.
  ImGui::SetCursorPos(ImVec2(std::max(ImGui::GetWindowContentRegionMax().x - widths, left), top));

  // Stop stays enabled while playing; Play needs at least one block.
  const bool play_enabled = frame.playing || has_blocks;
  const std::optional<std::uint32_t> play_fill =
      frame.playing ? std::nullopt : std::optional<std::uint32_t>(ACCENT);
  if (button(play_label, play_enabled, play_fill, PLAY_MIN_WIDTH)) frame.requests.play_toggle = true;
  item_tooltip(PLAY_TOOLTIP);
  ImGui::SameLine();
  // toggle reports a click, and the click flips looping.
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
    // The storyboard is rendered only in the frame the drag starts, not every frame.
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

float top_bar_height(const Frame& frame, float window_width) {
  // A single-row header keeps the fixed height.
  if (!fit_header(frame, window_width).two_rows) return TOP_BAR_HEIGHT;
  const ImGuiStyle& style = ImGui::GetStyle();
  // Whole points, so that the hairline under the bar stays sharp.
  return std::ceil(style.WindowPadding.y + MARK_HEIGHT + style.ItemSpacing.y + ImGui::GetFrameHeight() +
                   style.WindowPadding.y);
}

void draw_header(Frame& frame) {
  const Fonts& fonts = frame.fonts;
  const HeaderFit fit = fit_header(frame, ImGui::GetWindowWidth());

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(origin, ImVec2(origin.x + MARK_WIDTH, origin.y + MARK_HEIGHT),
                                            ACCENT, MARK_ROUNDING);
  ImGui::Dummy(ImVec2(MARK_WIDTH, MARK_HEIGHT));

  ImGui::SameLine();
  const float title_height = fonts[TextSize::Title]->FontSize * ImGui::GetIO().FontGlobalScale;
  // The title is centred vertically on the mark.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (MARK_HEIGHT - title_height) / 2);
  text(fonts, TextSize::Title, TEXT_BRIGHT, "SORTO");

  if (fit.subtitle) {
    ImGui::SameLine();
    const float subtitle_height = fonts[TextSize::Small]->FontSize * ImGui::GetIO().FontGlobalScale;
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (MARK_HEIGHT - subtitle_height) / 2 + SUBTITLE_DROP);
    spaced_text(fonts, TextSize::Small, TEXT_DIM, SUBTITLE, SUBTITLE_SPACING);
    log_item(SUBTITLE);
  }

  ImGui::SameLine(0.0f, CONTROLS_GAP);
  // Resets the row top, so the session controls do not inherit the title's or subtitle's vertical
  // offset.
  ImGui::SetCursorPosY(first_row_top());
  draw_session_controls(frame);
  draw_transport(frame, fit.two_rows);
}

}  // namespace sorto::editor
