/*
 * Draws the session block pinned to the bottom of the left side panel: two buttons and a
 * collapsible "File paths" section. The "Save…" and "Load…" buttons record requests with no path.
 * The path fields edit the paths kept in EditorState, and their buttons record requests carrying
 * those typed paths. Every button only fills frame.requests. session_block_height has to follow
 * the same drawing order as draw_session_block, so a widget added to one needs the matching height
 * in the other.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/panels/motif_panels.hpp"
#include "editor/toolkit/item_log.hpp"
#include "editor/toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

// A single-line text field on a path, with a hint while it is empty.
void path_field(const char* id, const char* hint, std::string& path) {
  // Paths longer than 4095 bytes are cut in the buffer, but the string is replaced only when the
  // field reports an edit, so an untouched long path stays whole.
  char buffer[4096];
  const std::size_t length = std::min(path.size(), sizeof buffer - 1);
  std::copy_n(path.data(), length, buffer);
  buffer[length] = '\0';
  // -FLT_MIN stretches the field to the panel's remaining width.
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, CANVAS);
  if (ImGui::InputTextWithHint(id, hint, buffer, sizeof buffer)) path = buffer;
  ImGui::PopStyleColor();
  outline_last_item();
  log_item(hint);
  cut_field_tooltip(path);
}

void draw_file_paths(Frame& frame) {
  EditorState& state = frame.state;
  text(frame.fonts, TextSize::Heading, TEXT_DIM, "For hosts without file dialogs.");
  path_field("##session path", "Session path", state.session_path);
  // Save and Load share the one session path field.
  if (button("Save session")) frame.requests.save = PathRequest{state.session_path};
  ImGui::SameLine();
  if (button("Load session")) frame.requests.load = PathRequest{state.session_path};
  path_field("##import path", "Import path", state.import_path);
  // Both imports read the same path; the flag is false for a motif and true for a harmony.
  if (button("Motif")) frame.requests.import = ImportRequest{state.import_path, false};
  ImGui::SameLine();
  if (button("Harmony")) frame.requests.import = ImportRequest{state.import_path, true};
  path_field("##export path", "Export path", state.export_path);
  if (button("Export storyboard")) frame.requests.export_story = ExportRequest{state.export_path};
}

}  // namespace

float session_block_height(const Frame& frame) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // One framed widget plus the spacing below it.
  const float row = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const float heading_height = frame.fonts[TextSize::Heading]->FontSize * ImGui::GetIO().FontGlobalScale;
  // This reads the open state the CollapsingHeader keeps under "File paths". It matches only in
  // the window and id scope where the header is drawn, as it is when draw_session_block calls
  // this.
  const bool paths_open = ImGui::GetStateStorage()->GetInt(ImGui::GetID("File paths"), 0) != 0;
  const float paths_height = paths_open ? 7 * row + heading_height + style.ItemSpacing.y : 0;
  // Adds the 6-point gap, the heading, two rows (the Save/Load row and the header) and a 4-point
  // margin. With spacing 4, frame height 20 and an 11-point heading: 6+4+11+4+48+4 = 77 closed,
  // and 77 + 7·24 + 11 + 4 = 260 open.
  return 6 + style.ItemSpacing.y + heading_height + style.ItemSpacing.y + 2 * row + paths_height + 4;
}

// Anchored to the bottom of the left side panel: separator, "SESSION", "Save…" and "Load…", and
// the "File paths" section, which grows the block upwards when it opens.
void draw_session_block(Frame& frame) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float top = ImGui::GetWindowContentRegionMax().y - session_block_height(frame);
  // The cursor only moves down: when the content above reaches past the anchor, the block follows
  // the content and the panel scrolls.
  if (top > ImGui::GetCursorPosY()) ImGui::SetCursorPosY(top);

  // The dummy plus the spacing after it makes the 6 points counted in session_block_height.
  ImGui::Dummy(ImVec2(0, 6 - style.ItemSpacing.y));
  ImGui::Separator();
  heading(frame.fonts, "SESSION");
  if (button("Save\u2026")) frame.requests.save = PathRequest{};
  ImGui::SameLine();
  if (button("Load\u2026")) frame.requests.load = PathRequest{};
  // A header colour of 0 is fully transparent, so the header draws with no fill.
  ImGui::PushStyleColor(ImGuiCol_Header, 0u);
  const bool open = ImGui::CollapsingHeader("File paths");
  ImGui::PopStyleColor();
  log_item("File paths");
  if (open) draw_file_paths(frame);
}

}  // namespace sorto::editor
