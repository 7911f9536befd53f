#pragma once

#include "sorto/clap/abi.hpp"

namespace sorto {

class ClapPlugin;

// The host-facing record of `plugin`: every function forwards to it through plugin_data, and no
// exception ever crosses into the host.
clap::Plugin make_plugin_record(ClapPlugin& plugin);

}  // namespace sorto
