#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "sorto/story.hpp"

struct ImFont;
struct ImGuiStyle;
struct ImVec2;

namespace sorto::editor {

// Opaque colours as the toolkit packs them (ABGR in one word).
constexpr std::uint32_t rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (std::uint32_t{b} << 16) | (std::uint32_t{g} << 8) | r;
}
// The same colour at an opacity from 0 to 1.
std::uint32_t with_alpha(std::uint32_t color, float alpha);

inline constexpr std::uint32_t TEXT_DIM = rgb(140, 146, 156);
inline constexpr std::uint32_t TEXT_BRIGHT = rgb(232, 233, 236);
inline constexpr std::uint32_t ACCENT = rgb(255, 1, 96);
inline constexpr std::uint32_t CANVAS = rgb(10, 11, 12);
inline constexpr std::uint32_t CARD = rgb(25, 27, 31);
inline constexpr std::uint32_t OUTLINE = rgb(44, 47, 53);
inline constexpr std::uint32_t OUTLINE_ACTIVE = rgb(78, 82, 90);
inline constexpr std::uint32_t GRID_BAR = rgb(36, 39, 44);
inline constexpr std::uint32_t GRID_BEAT = rgb(24, 26, 30);
inline constexpr std::uint32_t SECOND_VOICE = rgb(126, 167, 216);
inline constexpr std::uint32_t PANEL_BACKGROUND = rgb(14, 15, 17);
inline constexpr std::uint32_t SELECTION_BACKGROUND = rgb(110, 6, 46);

// Indexed by Role: Statement, Answer, Departure, Return, Rest.
inline constexpr std::array<std::uint32_t, 5> ROLE_COLORS = {
    rgb(184, 192, 204), rgb(164, 150, 222), rgb(214, 168, 106), rgb(128, 196, 160), rgb(92, 96, 104),
};
constexpr std::uint32_t role_color(Role role) { return ROLE_COLORS[static_cast<std::size_t>(role)]; }

// Every text size the editor uses, in points.
enum class TextSize : std::uint8_t {
  Title,    // 22: "SORTO"
  Welcome,  // 20: "Start with a motif"
  Body,     // 13.5: body and button text
  Role,     // 13: role name on a block card
  Help,     // 12: help and secondary texts
  Explain,  // 11.5: option explanations
  Heading,  // 11: section headings, card second lines, tabs
  Small,    // 10: ruler numbers, subtitle, seam letters
  Kept,     // 9.5: "KEPT"
  Tiny,     // 9: octave labels
  Count
};
inline constexpr std::array<float, static_cast<std::size_t>(TextSize::Count)> TEXT_POINTS = {
    22.0f, 20.0f, 13.5f, 13.0f, 12.0f, 11.5f, 11.0f, 10.0f, 9.5f, 9.0f,
};

// The fonts baked for one scale, one per size.
struct Fonts {
  std::array<ImFont*, static_cast<std::size_t>(TextSize::Count)> by_size{};
  ImFont* operator[](TextSize size) const { return by_size[static_cast<std::size_t>(size)]; }
};

// Spacing of section headings, and of the subtitle in the header.
inline constexpr float HEADING_SPACING = 1.2f;
inline constexpr float SUBTITLE_SPACING = 1.5f;

// Distances of the editor's drawing, in points: the fonts and the frame buffer carry the window's
// scale.
inline constexpr float ROUNDING = 3;         // corners of windows, widgets, rolls and outlines
inline constexpr float CARD_ROUNDING = 4;    // corners of cards and of the timeline strip
inline constexpr float HAIRLINE = 0.5f;      // grid lines
inline constexpr float THIN_LINE = 1;        // outlines
inline constexpr float BOLD_LINE = 1.5f;     // the selected thing's outline, playheads, seams
inline constexpr float PANEL_TOP_GAP = 4;    // above a panel's first heading
inline constexpr float GROUP_GAP = 4;        // between groups of widgets in a section
inline constexpr float SECTION_GAP = 6;      // above the separator that starts a section
inline constexpr float TIGHT_SPACING = 4;    // between the buttons of one group
inline constexpr float CARD_TEXT_INSET = 8;  // a card's texts from its left and right edges
inline constexpr float RULER_INSET = 3;      // a ruler's numbers from their bar line and the top
inline constexpr float TOOLTIP_WIDTH = 320;  // where tooltips wrap

// The toolkit's dark theme with the editor's colours, spacing and corner radii.
void apply_base_look(ImGuiStyle& style);

}  // namespace sorto::editor
