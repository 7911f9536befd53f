/*
 * Draws the session block at the bottom of the left side panel: save and load buttons, and a
 * collapsible "File paths" section with typed paths for save, load, motif or harmony import and
 * export. session_block_height sums the same rows the drawing uses, so the bin's list can leave
 * that room above. Each button only fills a request on the frame.
 */
#include <imgui.h>

#include <algorithm>
#include <string>

#include "panels/panels.hpp"
#include "toolkit/text_field.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float BOTTOM_GAP = 4;  // below the block's last row
constexpr int PATH_ROWS = 7;     // the rows of the "File paths" section

constexpr std::string_view FILE_PATHS = "File paths";

void draw_file_paths(Frame& frame) {
  EditorState& state = frame.state;
  text(frame.fonts, TextSize::Heading, TEXT_DIM, "For hosts without file dialogs.");
  path_field("Session path", state.session_path);
  if (button("Save session")) frame.requests.save = PathRequest{state.session_path};
  ImGui::SameLine();
  if (button("Load session")) frame.requests.load = PathRequest{state.session_path};
  path_field("Import path", state.import_path);
  if (button("Motif")) frame.requests.import = ImportRequest{state.import_path, false};
  ImGui::SameLine();
  if (button("Harmony")) frame.requests.import = ImportRequest{state.import_path, true};
  path_field("Export path", state.export_path);
  if (button("Export storyboard")) frame.requests.export_story = ExportRequest{state.export_path};
}

}  // namespace

float session_block_height(const Frame& frame) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // One row is a framed widget's height plus the vertical spacing after it.
  const float row = ImGui::GetFrameHeight() + style.ItemSpacing.y;
  const float heading_height = frame.fonts[TextSize::Heading]->FontSize * ImGui::GetIO().FontGlobalScale;
  const bool paths_open = section_open(FILE_PATHS);
  // An open "File paths" section adds seven rows, its help line's font height and one more
  // spacing.
  const float paths_height = paths_open ? PATH_ROWS * row + heading_height + style.ItemSpacing.y : 0;
  // Must add up the rows draw_session_block emits; if they drift apart, the block overflows the
  // panel or leaves a gap.
  return SECTION_GAP + style.ItemSpacing.y + heading_height + style.ItemSpacing.y + 2 * row + paths_height +
         BOTTOM_GAP;
}

// Anchored to the bottom of the left side panel: separator, "SESSION", "Save…" and "Load…", and
// the "File paths" section, which grows the block upwards when it opens.
void draw_session_block(Frame& frame) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float top = ImGui::GetWindowContentRegionMax().y - session_block_height(frame);
  // Moves down to the bottom only; when the content above already reaches past that point, the
  // block follows it.
  if (top > ImGui::GetCursorPosY()) ImGui::SetCursorPosY(top);

  // The spacing is subtracted because the dummy adds it back, so the gap totals SECTION_GAP.
  ImGui::Dummy(ImVec2(0, SECTION_GAP - style.ItemSpacing.y));
  ImGui::Separator();
  heading(frame.fonts, "SESSION");
  // A request without a path, where the File paths buttons pass the typed one.
  if (button("Save\u2026")) frame.requests.save = PathRequest{};
  ImGui::SameLine();
  if (button("Load\u2026")) frame.requests.load = PathRequest{};
  if (section_header(FILE_PATHS)) draw_file_paths(frame);
}

}  // namespace sorto::editor
