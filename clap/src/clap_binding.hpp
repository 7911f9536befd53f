#pragma once

#include "sorto/clap/abi.hpp"

namespace sorto {

class ClapPlugin;

// The host-facing record of `plugin`: every function forwards to it through plugin_data, past
// the guard of entry_guard.hpp.
clap::Plugin make_plugin_record(ClapPlugin& plugin);

}  // namespace sorto
