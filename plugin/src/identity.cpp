/*
 * Defines the descriptor a host reads before it creates the plug-in.
 */
#include "identity.hpp"

namespace sorto {
namespace {

// The null entry ends the list, as a descriptor's features array must.
constexpr const char* FEATURES[] = {"instrument", "synthesizer", "stereo", "utility", nullptr};

}  // namespace

const clap::PluginDescriptor PLUGIN_DESCRIPTOR = {
    clap::VERSION,
    PLUGIN_ID,
    "Sorto",
    "Sorto & Ombrel",
    "",
    "",
    "",
    PLUGIN_VERSION,
    "Tell a MIDI motif as a story: a storyboard of statement, answer, departure and return",
    FEATURES,
};

}  // namespace sorto
