/*
 * Draws the status bar. A spinner shows while the frame is busy, then the status message in the
 * accent colour on error or dim otherwise. A summary of blocks, bars, meter and tempo sits at the
 * right, with the tempo rounded to whole BPM.
 */
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "editor/panels.hpp"
#include "editor/widgets.hpp"
#include "sorto/text.hpp"

namespace sorto::editor {
namespace {

// A three-quarter circle turning once a second.
void spinner(float radius) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 centre(origin.x + radius, origin.y + ImGui::GetTextLineHeight() / 2);
  // The fractional second scaled to a full turn; the arc spans 1.5π, three quarters of a circle,
  // in 16 segments.
  const float turn = static_cast<float>(std::fmod(ImGui::GetTime(), 1.0)) * 2 * std::numbers::pi_v<float>;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, turn, turn + 1.5f * std::numbers::pi_v<float>, 16);
  draw->PathStroke(ACCENT, 0, 2.0f);
  // The dummy reserves the spinner's width, so the status text starts after it.
  ImGui::Dummy(ImVec2(radius * 2, ImGui::GetTextLineHeight()));
  ImGui::SameLine();
}

}  // namespace

std::string status_summary(const Current& session) {
  char tempo[32];
  // "%.0f" rounds the tempo, so 119.6 shows as "120".
  std::snprintf(tempo, sizeof tempo, "%.0f", session.tempo);
  return fill("{} blocks \u00b7 {}/{} bars \u00b7 {} \u00b7 {} BPM",
              static_cast<std::uint64_t>(session.blocks.size()), total_bars(session),
              std::uint64_t{MAX_STORY_BARS}, meter_label(session.settings.meter), std::string(tempo));
}

void draw_status_line(Frame& frame) {
  if (frame.busy) spinner(6.0f);
  const EditorState& state = frame.state;
  text(frame.fonts, TextSize::Body, state.status_is_error ? ACCENT : TEXT_DIM, state.status);

  const std::string summary = status_summary(frame.work);
  ImGui::PushFont(frame.fonts[TextSize::Help]);
  // Measured in the Help font, the font the summary is drawn in.
  const float width = ImGui::CalcTextSize(summary.c_str()).x;
  ImGui::PopFont();
  // The summary is right-aligned but stays at least 8 points after the status text, so on a narrow
  // bar it follows the message.
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - width, ImGui::GetCursorPosX() + 8));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 1);
  text(frame.fonts, TextSize::Help, TEXT_DIM, summary);
}

}  // namespace sorto::editor
