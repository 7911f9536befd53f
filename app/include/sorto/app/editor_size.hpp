#pragma once

#include <cstdint>

namespace sorto {

// The editor window's size in points: what the editor lays out for and what the plug-in
// persists, also in a build without the editor.
inline constexpr std::uint32_t DEFAULT_EDITOR_WIDTH = 1100;
inline constexpr std::uint32_t DEFAULT_EDITOR_HEIGHT = 850;
// The smallest window that keeps the six panels usable, and a bound no screen exceeds.
inline constexpr std::uint32_t MIN_EDITOR_WIDTH = 900;
inline constexpr std::uint32_t MIN_EDITOR_HEIGHT = 640;
inline constexpr std::uint32_t MAX_EDITOR_WIDTH = 8192;
inline constexpr std::uint32_t MAX_EDITOR_HEIGHT = 8192;

}  // namespace sorto
