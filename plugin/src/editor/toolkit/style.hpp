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

// The toolkit's dark theme with the editor's colours, spacing and corner radii.
void apply_base_look(ImGuiStyle& style);

}  // namespace sorto::editor
