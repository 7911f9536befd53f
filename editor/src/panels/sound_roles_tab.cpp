/*
 * Draws the bottom panel's sound roles tab: the role mode and the export compensation box, then
 * one panel per voice. Each panel has its name, channel, transpose, gate and velocity, estimated
 * attack and release, and an optional controller curve. The second voice's panel shows only
 * outside solo mode. Fields are edited through drags on wrapping rows that write back to the
 * working session's performance settings. A curve has a preview, one row per point and an add
 * button. Point removals are applied only after all rows are drawn.
 */
#include <imgui.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "logic/curve_editing.hpp"
#include "panels/panels.hpp"
#include "sorto/performance.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/setting_widgets.hpp"
#include "toolkit/text_field.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr std::string_view CHANNELS_HELP =
    "Assign the channels to separate synth parts. CC curves require explicit macro mapping. Internal "
    "preview uses simple reference voices.";
constexpr std::string_view WARM_UP_HELP =
    "MIDI audition warms up before beat 1. Re-audition after tempo changes.";
constexpr std::string_view COMPENSATION_LABEL = "Export compensation with a one-bar lead-in";
constexpr std::string_view CONTROLLER_LABEL = "Send controller gesture";
constexpr std::string_view ADD_POINT_LABEL = "Add point in largest gap";
constexpr std::string_view REMOVE_POINT_LABEL = "Remove point";

// The panels' labels; the curve colours match the notes of each role in the rolls.
constexpr std::array<std::string_view, 2> ROLE_LABELS = {"Primary", "Answer"};
// Indexed by role number: 0 for the primary voice, 1 for the answer.
constexpr std::array<std::uint32_t, 2> CURVE_COLORS = {role_color(Role::Statement), SECOND_VOICE};

constexpr float DRAG_SPEED = 0.25f;     // per point dragged
constexpr float POSITION_SPEED = 0.1f;  // percent per point dragged
constexpr float NAME_WIDTH = 130;
constexpr float SMALL_DRAG_WIDTH = 52;  // channel, transpose, CC, controller values
constexpr float PERCENT_DRAG_WIDTH = 64;
constexpr float MS_DRAG_WIDTH = 80;
constexpr float POSITION_DRAG_WIDTH = 84;
constexpr float PREVIEW_HEIGHT = 58;

// "Label" and a drag value on a stored field, shown `offset` higher than it is stored.
template <class Field>
void field_drag(WrappingRow& row, std::string_view name, Field& field, IntRange range, float width,
                const char* format, std::string_view unreadable, int offset = 0) {
  // The value and its range are shifted together: a channel stored as 0 with offset 1 shows as 1
  // within 1 to 16 when stored 0 to 15, and is written back minus the offset.
  int shown = int{field} + offset;
  if (labelled_drag_int(row, name, shown, range.low + offset, range.high + offset, DRAG_SPEED, format, width,
                        unreadable)) {
    // Narrowed back to the field's own type only when the drag changed the value.
    field = static_cast<Field>(shown - offset);
  }
}

void draw_mode_row(PerformanceSettings& performance) {
  float widest = 0;
  for (std::string_view mode : ROLE_MODE_LABELS) widest = std::max(widest, text_width(mode));
  // Wide enough for the longest mode label plus the frame padding and the arrow.
  const float box_width = widest + ImGui::GetStyle().FramePadding.x * 2 + ImGui::GetFrameHeight();

  WrappingRow row;
  // The row places the box before it is drawn, so it can wrap to a new line when it does not fit.
  row.place(box_width);
  // The stored mode indexes ROLE_MODE_LABELS, so the enum and labels share one order.
  const auto current = static_cast<std::size_t>(performance.mode);
  if (const auto chosen = choice_box("role-mode", ROLE_MODE_LABELS[current], ROLE_MODE_LABELS, box_width)) {
    performance.mode = static_cast<RoleMode>(*chosen);
  }
  check_box(row, COMPENSATION_LABEL, performance.compensated_export);
}

// Straight segments between the points on a canvas the width of the panel.
void draw_curve_preview(const ControllerCurve& curve, std::uint32_t color) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(width, PREVIEW_HEIGHT));
  const float bottom = min.y + PREVIEW_HEIGHT;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, ImVec2(min.x + width, bottom), CANVAS, ROUNDING);
  // A checked curve has at most MAX_CURVE_POINTS points; the array spares a heap list per frame.
  std::array<ImVec2, MAX_CURVE_POINTS> line;
  // Points past the array's size are not drawn.
  const std::size_t count = std::min(curve.points.size(), line.size());
  for (std::size_t i = 0; i < count; ++i) {
    const CurvePoint& point = curve.points[i];
    // x grows with position over CURVE_END; y is flipped, so value 0 sits at the canvas bottom and
    // the top of CONTROLLER_VALUE_RANGE at its top.
    line[i] = ImVec2(min.x + width * static_cast<float>(point.position) / CURVE_END,
                     bottom - PREVIEW_HEIGHT * static_cast<float>(point.value) /
                                  static_cast<float>(CONTROLLER_VALUE_RANGE.high));
  }
  // With fewer than two points ImGui's polyline draws nothing.
  draw->AddPolyline(line.data(), static_cast<int>(count), color, ImDrawFlags_None, BOLD_LINE);
}

void position_drag(WrappingRow& row, ControllerCurve& curve, std::size_t index) {
  // Only inner points move; the end points' drags are disabled.
  const bool movable = is_inner_point(curve, index);
  const PositionBounds bounds = position_bounds(curve, index);
  double shown = shown_position(curve.points[index].position);
  row.place(POSITION_DRAG_WIDTH);
  ImGui::BeginDisabled(!movable);
  const bool changed = drag_double("Position", shown, shown_position(bounds.low), shown_position(bounds.high),
                                   POSITION_SPEED, "%.1f%%", POSITION_DRAG_WIDTH, messages::CURVE_POINTS);
  ImGui::EndDisabled();
  // The shown percentage is converted back to a stored position only on change.
  if (changed) move_point(curve, index, stored_position(static_cast<float>(shown)));
}

// One row per point, in the tab's own scroll area. A removal waits until every row is drawn, so
// the list does not change under the rows.
void draw_point_rows(ControllerCurve& curve) {
  std::optional<std::size_t> removed;
  for (std::size_t j = 0; j < curve.points.size(); ++j) {
    // Scopes each row's ids by index, since every row reuses the same labels.
    ImGui::PushID(static_cast<int>(j));
    WrappingRow row;
    position_drag(row, curve, j);
    field_drag(row, "Value", curve.points[j].value, CONTROLLER_VALUE_RANGE, SMALL_DRAG_WIDTH, "%d",
               messages::CURVE_POINTS);
    // Only the first pressed removal in a frame is kept, and end points cannot be removed.
    if (button(row, REMOVE_POINT_LABEL, is_inner_point(curve, j)) && !removed) removed = j;
    ImGui::PopID();
  }
  // Erased after the loop, so the indices used by the rows above stayed valid.
  if (removed) curve.points.erase(curve.points.begin() + static_cast<std::ptrdiff_t>(*removed));
}

void draw_controller(ControllerCurve& curve, std::uint32_t color) {
  WrappingRow row;
  check_box(row, CONTROLLER_LABEL, curve.enabled);
  field_drag(row, "CC", curve.cc, CC_RANGE, SMALL_DRAG_WIDTH, "%d", messages::CONTROLLER);
  field_drag(row, "Stop value", curve.rest, CONTROLLER_VALUE_RANGE, SMALL_DRAG_WIDTH, "%d",
             messages::CONTROLLER);
  for (std::size_t s = 0; s < CURVE_SHAPE_LABELS.size(); ++s) {
    // The label's index becomes the CurveShape, so labels and enum share one order.
    if (button(row, CURVE_SHAPE_LABELS[s])) curve_shape(curve, static_cast<CurveShape>(s));
  }
  // A disabled curve keeps its points but shows neither the preview nor the point rows.
  if (!curve.enabled) return;
  draw_curve_preview(curve, color);
  draw_point_rows(curve);
  if (button(ADD_POINT_LABEL, can_add_point(curve))) add_point_in_largest_gap(curve);
}

void draw_voice_panel(const Fonts& fonts, VoiceProfile& voice, std::size_t role) {
  ImGui::Dummy(ImVec2(0, SECTION_GAP));
  ImGui::Separator();
  // Names the log scope after the role being drawn.
  const LogScope scope(ROLE_LABELS[role]);
  // Scopes ids by role, so the two panels' identical labels do not collide.
  ImGui::PushID(static_cast<int>(role));

  WrappingRow identity;
  identity.place(text_width(ROLE_LABELS[role]));
  field_label(ROLE_LABELS[role]);
  identity.place(NAME_WIDTH);
  text_field("Name", voice.name, MAX_VOICE_NAME, NAME_WIDTH);
  const std::string_view patch = messages::PATCH_PROFILE;
  // The channel shows one higher than it is stored.
  field_drag(identity, "Channel", voice.channel, CHANNEL_RANGE, SMALL_DRAG_WIDTH, "%d", patch, 1);
  field_drag(identity, "Transpose", voice.transpose, TRANSPOSE_RANGE, SMALL_DRAG_WIDTH, "%d", patch);
  field_drag(identity, "Gate", voice.gate, GATE_RANGE, PERCENT_DRAG_WIDTH, "%d%%", patch);
  field_drag(identity, "Velocity", voice.velocity, VELOCITY_RANGE, PERCENT_DRAG_WIDTH, "%d%%", patch);

  WrappingRow timing;
  field_drag(timing, "Estimated attack", voice.attack_ms, ATTACK_MS_RANGE, MS_DRAG_WIDTH, "%d ms", patch);
  field_drag(timing, "Estimated release", voice.release_ms, RELEASE_MS_RANGE, MS_DRAG_WIDTH, "%d ms", patch);
  ImGui::PushFont(fonts[TextSize::Help]);
  // Measured in the help font, the one help_text draws with, so the reserved width matches.
  timing.place(text_width(WARM_UP_HELP));
  ImGui::PopFont();
  // Lines the help text up with the drags beside it.
  ImGui::AlignTextToFramePadding();
  help_text(fonts, WARM_UP_HELP);

  draw_controller(voice.controller, CURVE_COLORS[role]);
  ImGui::PopID();
}

}  // namespace

void draw_sound_roles_tab(Frame& frame) {
  PerformanceSettings& performance = frame.work.performance;
  draw_mode_row(performance);
  help_text(frame.fonts, CHANNELS_HELP);
  // The primary voice is always drawn.
  draw_voice_panel(frame.fonts, performance.voices[0], 0);
  // The answering role's settings stay in the session while one voice plays everything.
  if (performance.mode != RoleMode::Solo) draw_voice_panel(frame.fonts, performance.voices[1], 1);
}

}  // namespace sorto::editor
