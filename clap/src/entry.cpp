/*
 * Exports clap_entry, the symbol the host loads. Its init and deinit do nothing, and its only
 * factory lists one plug-in. factory_create checks the id and the host's CLAP version, then
 * allocates a ClapPlugin and returns that object's record, whose plugin_data leads back to it. A
 * throwing allocation or constructor yields null instead of an exception crossing the C boundary.
 */
#include "sorto/clap/entry.hpp"

#include <cstring>
#include <new>

#include "clap_plugin.hpp"
#include "descriptor.hpp"
#include "sorto/plugin/identity.hpp"

namespace sorto {
namespace {

// Hosts call these while scanning many plug-ins: no files, no JSON, no graphics.

std::uint32_t factory_plugin_count(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* factory_descriptor(const clap::PluginFactory*, std::uint32_t index) {
  // Index 0 is the only plug-in; any other index gets null.
  return index == 0 ? &PLUGIN_DESCRIPTOR : nullptr;
}

const clap::Plugin* factory_create(const clap::PluginFactory*, const clap::Host* host,
                                   const char* plugin_id) {
  if (host == nullptr || plugin_id == nullptr || std::strcmp(plugin_id, PLUGIN_ID) != 0) return nullptr;
  if (!clap::version_is_compatible(host->clap_version)) return nullptr;
  try {
    return (new ClapPlugin(host))->clap_plugin();
  } catch (...) {
    return nullptr;
  }
}

constexpr clap::PluginFactory FACTORY = {factory_plugin_count, factory_descriptor, factory_create};

bool entry_init(const char*) { return true; }
void entry_deinit() {}

const void* entry_factory(const char* factory_id) {
  // Any other factory id, or null, gets no factory.
  if (factory_id != nullptr && std::strcmp(factory_id, clap::PLUGIN_FACTORY_ID) == 0) return &FACTORY;
  return nullptr;
}

}  // namespace
}  // namespace sorto

extern "C" const sorto::clap::PluginEntry clap_entry = {
    sorto::clap::VERSION,
    sorto::entry_init,
    sorto::entry_deinit,
    sorto::entry_factory,
};
