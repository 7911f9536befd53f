/*
 * Draws the bin's recording row: a Record button that only raises a toggle request, and length and
 * grid boxes stored in the editor state. While a recording is armed or runs, the boxes are locked
 * and a live box appears. It shows the capture state, any lost notes and a small roll of the notes
 * taken so far. The roll has a playhead once recording has started.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "panels/motif_panels.hpp"
#include "sorto/text.hpp"
#include "toolkit/roll.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float LENGTH_BOX_WIDTH = 66;
constexpr float GRID_BOX_WIDTH = 52;
constexpr float LIVE_HEIGHT = 58;  // the box that shows a recording as it comes in
constexpr float LIVE_TEXT_TOP = 5;
constexpr float LIVE_ROLL_TOP = 22;
constexpr float LIVE_INSET = 6;
constexpr std::string_view RECORD_TOOLTIP =
    "Record a motif from the note input (R). Press again to stop; the notes snap to the grid.";
constexpr std::string_view LENGTH_TOOLTIP =
    "How many bars to record; Free records until Record is pressed again.";
constexpr std::string_view GRID_TOOLTIP = "The grid the recorded notes snap to.";

// An armed take that does not wait for the host's bar line starts as soon as the host processes.
std::string live_state(const RecordingView& view) {
  // Armed means nothing is recording yet, so the text tells whether the take waits for a bar line.
  if (view.state == CaptureState::Armed)
    return view.waits_for_bar_line ? "Waiting for the bar line\u2026" : "Ready to record";
  const std::size_t notes = view.notes.notes.size();
  // Gives "Recording · 1 note" or "Recording · 5 notes".
  return fill("Recording \u00B7 {} note{}", notes, notes == 1 ? "" : "s");
}

// What has come in so far: a line of state and a small roll with the recording's position.
void draw_live(Frame& frame) {
  const RecordingView& view = frame.recording;
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The dummy reserves the box's room in the layout; drawing then uses the origin taken before it.
  ImGui::Dummy(ImVec2(width, LIVE_HEIGHT));
  const Box box{origin.x, origin.y, origin.x + width, origin.y + LIVE_HEIGHT};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), CARD, CARD_ROUNDING);
  draw->AddRect(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), ACCENT, CARD_ROUNDING, 0,
                BOLD_LINE);

  std::string line = live_state(view);
  // Notes that did not fit are counted, as in " · 3 lost".
  if (view.overflow > 0) line += fill(" \u00B7 {} lost", view.overflow);
  log_shown("recording", line);
  const Fonts& fonts = frame.fonts;
  ImFont* small = fonts[TextSize::Heading];
  const float scale = ImGui::GetIO().FontGlobalScale;
  // Cut to the box's width minus an inset on each side.
  const std::string shown = fit_text(line, box.width() - 2 * CARD_TEXT_INSET, small);
  draw->AddText(small, small->FontSize * scale, ImVec2(box.left + CARD_TEXT_INSET, box.top + LIVE_TEXT_TOP),
                ACCENT, shown.c_str());

  const Tick bar = bar_ticks(frame.work.settings.meter);
  RollView roll =
      roll_view(view.notes.notes, std::max(view.length, bar), frame.work.settings.meter, THUMBNAIL_MIN_SPAN);
  // Only a running recording has a position; an armed one shows no playhead.
  if (view.state == CaptureState::Recording) roll.playhead = view.position;
  draw_roll(roll,
            {box.left + LIVE_INSET, box.top + LIVE_ROLL_TOP, box.right - LIVE_INSET, box.bottom - LIVE_INSET},
            fonts);
}

}  // namespace

void draw_recording(Frame& frame) {
  const bool running = frame.recording.running();
  EditorState& state = frame.state;
  // The button turns ACCENT while a recording runs.
  if (button("Record", true, running ? std::optional<std::uint32_t>(ACCENT) : std::nullopt))
    frame.requests.record_toggle = true;
  item_tooltip(RECORD_TOOLTIP);
  ImGui::SameLine();
  // Length and grid cannot change while a recording runs.
  ImGui::BeginDisabled(running);
  if (const auto chosen = choice_box("record length", RECORD_LENGTH_LABELS[state.record_length],
                                     RECORD_LENGTH_LABELS, LENGTH_BOX_WIDTH, LENGTH_TOOLTIP)) {
    // The chosen index is stored, and later indexes the label list.
    state.record_length = *chosen;
  }
  ImGui::SameLine();
  if (const auto chosen = choice_box("record grid", RECORD_GRID_LABELS[state.record_grid], RECORD_GRID_LABELS,
                                     GRID_BOX_WIDTH, GRID_TOOLTIP)) {
    state.record_grid = *chosen;
  }
  ImGui::EndDisabled();
  if (running) draw_live(frame);
}

}  // namespace sorto::editor
