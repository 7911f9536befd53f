#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "panels/panels.hpp"
#include "sorto/text.hpp"
#include "toolkit/item_log.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float SUMMARY_GAP = 8;   // at least between the status text and the summary
constexpr float SUMMARY_DROP = 1;  // the smaller summary's text line, level with the status's
constexpr float SPINNER_RADIUS = 6;
constexpr float SPINNER_LINE = 2;

// A three-quarter circle turning once a second.
void spinner(float radius) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 centre(origin.x + radius, origin.y + ImGui::GetTextLineHeight() / 2);
  const float turn = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0)) * 2 * std::numbers::pi_v<float>;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, turn, turn + 1.5f * std::numbers::pi_v<float>, 16);
  draw->PathStroke(ACCENT, 0, SPINNER_LINE);
  ImGui::Dummy(ImVec2(radius * 2, ImGui::GetTextLineHeight()));
  ImGui::SameLine();
}

}  // namespace

std::string status_summary(const Current& session, double tempo_value) {
  char tempo[32];
  std::snprintf(tempo, sizeof tempo, "%.0f", tempo_value);
  return fill("{} blocks \u00b7 {}/{} bars \u00b7 {} \u00b7 {} BPM",
              static_cast<std::uint64_t>(session.blocks.size()), total_bars(session),
              std::uint64_t{MAX_STORY_BARS}, meter_label(session.settings.meter), std::string(tempo));
}

// The status text takes what the summary leaves of the row; a longer one ends in "…" and shows
// whole in its tooltip.
void draw_status_line(Frame& frame) {
  if (frame.busy) spinner(SPINNER_RADIUS);
  const EditorState& state = frame.state;
  const std::string summary = status_summary(frame.work, tempo_shown(frame));
  ImGui::PushFont(frame.fonts[TextSize::Help]);
  const float summary_width = ImGui::CalcTextSize(summary.c_str()).x;
  ImGui::PopFont();
  const float summary_left = ImGui::GetWindowContentRegionMax().x - summary_width;
  const float status_room = summary_left - SUMMARY_GAP - ImGui::GetCursorPosX();
  fitted_text(frame.fonts, TextSize::Body, state.status_is_error ? ACCENT : TEXT_DIM, state.status,
              std::max(status_room, 0.0f));

  ImGui::SameLine(std::max(summary_left, ImGui::GetCursorPosX() + SUMMARY_GAP));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + SUMMARY_DROP);
  text(frame.fonts, TextSize::Help, TEXT_DIM, summary);
  log_item(summary);
}

}  // namespace sorto::editor
