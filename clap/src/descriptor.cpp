/*
 * Defines the static descriptor hosts read while scanning: the CLAP version, the identity strings
 * and a null-terminated feature list.
 */
#include "descriptor.hpp"

#include "sorto/plugin/identity.hpp"

namespace sorto {
namespace {

constexpr const char* FEATURES[] = {"instrument", "synthesizer", "stereo", "utility", nullptr};

}  // namespace

const clap::PluginDescriptor PLUGIN_DESCRIPTOR = {
    clap::VERSION,  PLUGIN_ID,          PLUGIN_NAME, PLUGIN_VENDOR, "", "", "",
    PLUGIN_VERSION, PLUGIN_DESCRIPTION, FEATURES,
};

}  // namespace sorto
