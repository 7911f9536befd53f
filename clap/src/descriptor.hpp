#pragma once

#include "sorto/clap/abi.hpp"

namespace sorto {

// What the host lists before it creates anything.
extern const clap::PluginDescriptor PLUGIN_DESCRIPTOR;

}  // namespace sorto
