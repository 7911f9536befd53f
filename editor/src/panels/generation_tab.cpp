/*
 * Draws the generation tab as two columns: a label for each row, and that row's widgets starting
 * at a shared column. The rows are reach with the keep toggles, the ending choice with the
 * register range, the seed with "New takes everywhere", and the audition choice. Widgets edit
 * frame.work.settings and frame.work.audition in place, and only the takes button can report an
 * error. The help line below switches to the MIDI routing note when MIDI audition is chosen.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "panels/panels.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float COLUMN_GAP = 14;
constexpr float ROW_GAP = 8;
constexpr float REACH_WIDTH = 160;
constexpr float REGISTER_WIDTH = 56;
constexpr float SEED_WIDTH = 220;
constexpr float REGISTER_GAP = 12;  // extra room before "Register" when it follows the endings
constexpr float REGISTER_SPEED = 0.25f;
constexpr float SEED_SPEED = 0.25f;
constexpr int MAX_VARIATION = 100;

// The seed takes every whole number; text that is none is answered with this.
constexpr std::string_view SEED_UNREADABLE = "The seed is a whole number from 0 to 18446744073709551615.";

constexpr std::string_view KEPT_HELP =
    "Reach sets how far options move from the motif. Kept blocks ignore changes made here.";
constexpr std::string_view MIDI_HELP =
    "Route Sorto's MIDI output to a synth. Sound roles choose the channels; the internal voice is muted.";

// All four labels are measured together, so the widget column starts past the widest.
constexpr std::array<std::string_view, 4> ROW_LABELS = {"Reach", "Ending", "Takes", "Audition"};

// The row's label in the first column, the widgets after it in the second.
void row_label(std::string_view label, float column_x) {
  field_label(label, TEXT_DIM);
  ImGui::SameLine(column_x);
}

void draw_reach_row(Settings& settings, float column_x) {
  WrappingRow row(column_x);
  row.place(REACH_WIDTH);
  // The slider edits an int copy that is written back only on change; the 0 to 100 range fits the
  // byte field.
  int variation = settings.variation;
  if (slider_int("Reach", variation, 0, MAX_VARIATION, "%d%%", REACH_WIDTH, messages::SETTINGS_RANGE)) {
    settings.variation = static_cast<std::uint8_t>(variation);
  }
  check_box(row, "Keep groove", settings.preserve_rhythm);
  check_box(row, "Keep contour", settings.preserve_contour);
}

template <class Value>
void choice_labels(const std::array<std::string_view, 2>& labels, Value& value) {
  // A selectable's highlight reaches half the item spacing past its text; twice the spacing
  // keeps a gap between the two highlights.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 2 * ImGui::GetStyle().ItemSpacing.x);
    const bool selected = static_cast<std::size_t>(value) == i;
    if (selectable_label(labels[i], selected, TEXT_BRIGHT)) value = static_cast<Value>(i);
  }
}

// The register's label, its two ends and "to" stay together; the row wraps before them.
void draw_ending_row(Settings& settings, float column_x) {
  choice_labels(ENDING_LABELS, settings.ending);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float register_width =
      REGISTER_GAP + text_width("Register") + text_width("to") + 2 * REGISTER_WIDTH + 4 * style.ItemSpacing.x;
  // The right edge is turned into screen coordinates so it can be compared with the last item's
  // rect.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // The group stays on the endings' line only when it fits whole; otherwise it starts a new line
  // at the widget column.
  if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + register_width <= right) {
    ImGui::SameLine(0, style.ItemSpacing.x + REGISTER_GAP);
  } else {
    ImGui::SetCursorPosX(column_x);
  }
  field_label("Register", TEXT_DIM);
  ImGui::SameLine();
  drag_pitch("Register low", settings.low, REGISTER_SPEED, REGISTER_WIDTH, messages::SETTINGS_RANGE);
  ImGui::SameLine();
  field_label("to", TEXT_DIM);
  ImGui::SameLine();
  drag_pitch("Register high", settings.high, REGISTER_SPEED, REGISTER_WIDTH, messages::SETTINGS_RANGE);
}

void draw_takes_row(Frame& frame, float column_x) {
  Current& work = frame.work;
  WrappingRow row(column_x);
  row.place(SEED_WIDTH);
  // The seed shows inside its drag as "Seed" and the number.
  drag_u64("Seed", work.settings.seed, SEED_SPEED, "Seed %llu", SEED_WIDTH, SEED_UNREADABLE);
  if (button(row, "New takes everywhere")) {
    // A failure lands in the status line and leaves the work otherwise as the call left it.
    const Status taken = distinct_new_takes_everywhere(work);
    if (!taken.ok()) frame.state.set_error(taken.error());
  }
  item_tooltip("Fresh options for every block that is not kept.");
}

}  // namespace

void draw_generation_tab(Frame& frame) {
  Current& work = frame.work;
  float label_width = 0;
  for (std::string_view label : ROW_LABELS) label_width = std::max(label_width, text_width(label));
  // The widget column begins COLUMN_GAP past the widest label.
  const float column_x = ImGui::GetCursorPosX() + label_width + COLUMN_GAP;

  // ROW_GAP becomes the vertical spacing between rows; the horizontal spacing is kept, and both
  // are restored afterwards.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, ROW_GAP));
  row_label(ROW_LABELS[0], column_x);
  draw_reach_row(work.settings, column_x);
  row_label(ROW_LABELS[1], column_x);
  draw_ending_row(work.settings, column_x);
  row_label(ROW_LABELS[2], column_x);
  draw_takes_row(frame, column_x);
  row_label(ROW_LABELS[3], column_x);
  choice_labels(AUDITION_LABELS, work.audition);
  ImGui::PopStyleVar();

  help_text(frame.fonts, work.audition == Audition::Midi ? MIDI_HELP : KEPT_HELP);
}

}  // namespace sorto::editor
