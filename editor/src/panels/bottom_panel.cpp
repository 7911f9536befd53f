#include <imgui.h>

#include <array>
#include <string_view>

#include "panels/panels.hpp"
#include "toolkit/drop_zone.hpp"
#include "toolkit/widgets.hpp"

namespace sorto::editor {
namespace {

constexpr float TAB_GAP = 18;
constexpr float UNDERLINE_GAP = 3;  // from the tab's text to the line under the selected one
constexpr float UNDERLINE_HEIGHT = 2;
constexpr float CONTENT_GAP = 2;      // from the tab row to the tab's content
constexpr float TAB_DROP_MARGIN = 4;  // around a tab's label, so that its highlight clears the text

}  // namespace

void draw_bottom_panel(Frame& frame) {
  constexpr std::array<std::string_view, 3> TABS = {"GENERATION", "HARMONY", "SOUND ROLES"};
  const Fonts& fonts = frame.fonts;
  for (std::size_t i = 0; i < TABS.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, TAB_GAP);
    const bool selected = static_cast<std::size_t>(frame.state.bottom_tab) == i;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = spaced_text_width(fonts, TextSize::Heading, TABS[i], HEADING_SPACING);
    const float height = fonts[TextSize::Heading]->FontSize * ImGui::GetIO().FontGlobalScale;
    if (click_area(TABS[i], width, height).pressed) frame.state.bottom_tab = static_cast<BottomTab>(i);
    if (static_cast<BottomTab>(i) == BottomTab::Harmony)
      drop_zone_of_last_item(DropKind::Harmony, TAB_DROP_MARGIN);
    ImGui::SetCursorScreenPos(origin);
    spaced_text(fonts, TextSize::Heading, selected ? TEXT_BRIGHT : TEXT_DIM, TABS[i], HEADING_SPACING);
    if (selected) {
      const float y = origin.y + height + UNDERLINE_GAP;
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(origin.x, y),
                                                ImVec2(origin.x + width, y + UNDERLINE_HEIGHT), ACCENT);
    }
  }
  ImGui::Dummy(ImVec2(0, CONTENT_GAP));
  // The tab row stays where it is; only the selected tab's content scrolls.
  const bool content_shown = ImGui::BeginChild("tab content", ImVec2(0, 0), false);
  if (content_shown) switch (frame.state.bottom_tab) {
      case BottomTab::Generation:
        draw_generation_tab(frame);
        break;
      case BottomTab::Harmony:
        draw_harmony_tab(frame);
        break;
      case BottomTab::SoundRoles:
        draw_sound_roles_tab(frame);
        break;
    }
  ImGui::EndChild();
  if (frame.state.bottom_tab == BottomTab::Harmony) drop_zone_of_last_item(DropKind::Harmony);
}

}  // namespace sorto::editor
