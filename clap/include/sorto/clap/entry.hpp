#pragma once

#include "sorto/clap/abi.hpp"

// The one symbol the plug-in module exports; hosts find it by this exact name.
extern "C" {
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
    extern const sorto::clap::PluginEntry clap_entry;
}
