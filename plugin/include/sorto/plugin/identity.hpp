#pragma once

#include "sorto/version.hpp"

namespace sorto {

// What the host lists before it creates anything, in every format.
inline constexpr const char* PLUGIN_ID = "org.sorto.storyboard";
inline constexpr const char* PLUGIN_NAME = "Sorto";
inline constexpr const char* PLUGIN_VENDOR = "Sorto & Ombrel";
inline constexpr const char* PLUGIN_VERSION = VERSION;
inline constexpr const char* PLUGIN_DESCRIPTION =
    "Tell a MIDI motif as a story: a storyboard of statement, answer, departure and return";

}  // namespace sorto
