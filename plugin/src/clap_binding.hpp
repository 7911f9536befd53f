#pragma once

#include "sorto/plugin/clap_abi.hpp"

namespace sorto {

class SortoPlugin;

// The host-facing record of `plugin`: every function forwards to it through plugin_data, and no
// exception ever crosses into the host.
clap::Plugin make_plugin_record(SortoPlugin& plugin);

}  // namespace sorto
