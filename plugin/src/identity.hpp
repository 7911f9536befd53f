#pragma once

#include "sorto/plugin/clap_abi.hpp"

namespace sorto {

inline constexpr const char* PLUGIN_ID = "org.sorto.storyboard";
inline constexpr const char* PLUGIN_VERSION = "0.4.0";

// What the host lists before it creates anything.
extern const clap::PluginDescriptor PLUGIN_DESCRIPTOR;

}  // namespace sorto
